#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>

namespace anchortrawler::companion {
struct DumpOptions;
}

namespace anchortrawler::companion::chromium {

// What a page's requests say of their reader on the headless shell, given to each session before
// its frame loads: the user agent (by default the shell's own without its headless mark, as the
// desktop browser of the same version sends it) with an Accept-Language from the locale, the
// request headers of the command line, and, for the top session, the cookies of the files given,
// into the page's browser context. A Cookie header given on the command line becomes cookies of the
// page's host over those of the files: the engine would put its store's cookies in its place.
class RequestIdentity {
public:
    explicit RequestIdentity(const DumpOptions &options);

    using Command = std::function<void(const QString &method, const QJsonObject &params)>;
    // `engineUserAgent` is the shell's own, as Browser.getVersion gives it.
    // `address` is the page's, for the top session.
    void prepareSession(const Command &command, const QString &engineUserAgent, bool topSession,
                        const QUrl &address) const;

    // The shell's user agent as the desktop browser of its version gives it.
    static QString desktopUserAgent(const QString &engineUserAgent);
    // What navigator.userAgentData and the client hints say of that browser.
    static QJsonObject desktopAgentMetadata(const QString &engineUserAgent);

private:
    QString m_userAgent; // empty: the engine's own, without its headless mark
    QString m_acceptLanguage;
    QJsonObject m_headers;
    QJsonArray m_cookies;
    QList<std::pair<QString, QString>> m_headerCookies; // name and value, from a Cookie header
};

} // namespace anchortrawler::companion::chromium
