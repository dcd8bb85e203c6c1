#pragma once

#include "companion/core/Cookie.h"

#include <QList>
#include <QString>
#include <QUrl>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

class QNetworkCookie;
class QWebEngineProfile;

namespace anchortrawler::companion {

struct DumpOptions;
class RequestHeaderInterceptor;

// What the pages' requests say of their reader on Qt WebEngine, set on the run's one profile: the
// languages of the locale, the user agent and request headers of the command line, the cookies of
// the files given, and, for each page, the cookies of a Cookie header given on the command line
// (cookies of the page's host, since the engine would put its store's cookies in the header's place).
// It follows the profile's cookies for the cookie jar.
class ProfileIdentity {
public:
    ProfileIdentity(QWebEngineProfile *profile, const DumpOptions &options);
    ~ProfileIdentity();

    // Before the page at `address` loads.
    void preparePage(const QUrl &address);
    // The profile's cookies now.
    std::vector<Cookie> cookies() const;

private:
    void cookieAdded(const QNetworkCookie &cookie);
    void cookieRemoved(const QNetworkCookie &cookie);

    QWebEngineProfile *m_profile;
    RequestHeaderInterceptor *m_interceptor = nullptr;
    QList<std::pair<QString, QString>> m_headerCookies; // name and value, from a Cookie header
    using Key = std::tuple<std::string, std::string, std::string>;
    std::map<Key, Cookie> m_cookies; // followed only for a cookie jar
    std::vector<Key> m_order;
};

} // namespace anchortrawler::companion
