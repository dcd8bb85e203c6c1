#pragma once

#include <QHash>
#include <QString>
#include <optional>

namespace anchortrawler::companion::crawl {

// The crawl's manners towards each host, on a clock of milliseconds the caller gives: at most
// `perHost` pages of a host at once, `delay` between two starts on it, and a pause of the whole host
// after it answered 429 or 503: its Retry-After when it gave one (at most kLongestPause), otherwise
// one second doubled with each try.
class HostManners {
public:
    static constexpr qint64 kLongestPause = 120000;
    static constexpr int kMostRetries = 3;

    HostManners(int perHost, int delayMilliseconds);

    bool mayStart(const QString &host, qint64 now) const;
    // When a host that may not start now will be able to by time alone; empty when only a finished
    // page can free it.
    std::optional<qint64> readyAt(const QString &host) const;
    void started(const QString &host, qint64 now);
    void finished(const QString &host);
    // The host asked to be left alone (the page's `tries`-th answer of 429 or 503); `retryAfter` in
    // milliseconds, negative when the answer named no time.
    void pause(const QString &host, qint64 now, int tries, qint64 retryAfter);

private:
    struct Host {
        int loading = 0;
        qint64 nextStart = 0;
    };

    int m_perHost;
    int m_delay;
    QHash<QString, Host> m_hosts;
};

} // namespace anchortrawler::companion::crawl
