#pragma once

#include "companion/core/Cookie.h"
#include "companion/core/DumpedPage.h"
#include "companion/core/PageGathering.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace anchortrawler::companion {

// One address loaded and read by an engine. It emits finished() once, and from then on holds the
// page's links or why it failed.
class PageJob : public QObject {
    Q_OBJECT

public:
    explicit PageJob(QString address, QObject *parent = nullptr);

    virtual void start() = 0;

    const QString &address() const { return m_address; }
    const DumpedPage &result() const { return m_result; }
    // The page's block, handed over once the job has finished.
    DumpedPage takeResult();
    // Why the page failed; empty when it was gathered.
    const QString &failure() const { return m_failure; }
    // Lines for stderr that are no failure (a walk that ended at a frame it may not read).
    const QStringList &notices() const { return m_notices; }
    // The HTTP status that failed the page (0 when none did) and the answer's Retry-After, when the
    // engine saw it: a crawl waits and tries again after 429 and 503.
    int failedStatus() const { return m_failedStatus; }
    const QString &retryAfter() const { return m_retryAfter; }
    // The address was a download, not a page: a crawl lists it without counting a failure.
    bool isDownload() const { return m_download; }
    // The cookies the page's context held at its end, when the run keeps a cookie jar.
    const std::vector<Cookie> &cookies() const { return m_cookies; }

signals:
    void finished();

protected:
    // The first reason is the page's: what follows from it says less.
    void fail(const QString &reason);
    void failForStatus(int status, const QString &retryAfter = {});
    void failAsDownload(const QString &mediaType);
    // What the gathering gave becomes the page's block, its notices the page's.
    void takeGathered(GatheredPage gathered);
    DumpedPage &pageResult() { return m_result; }
    void takeCookies(std::vector<Cookie> cookies);

private:
    QString m_address;
    DumpedPage m_result;
    QString m_failure;
    QStringList m_notices;
    int m_failedStatus = 0;
    QString m_retryAfter;
    bool m_download = false;
    std::vector<Cookie> m_cookies;
};

} // namespace anchortrawler::companion
