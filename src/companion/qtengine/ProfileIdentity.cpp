/*
 * Sets a profile's languages, user agent, request headers and cookies once, at construction, then
 * mirrors its cookie store while a jar is wanted. Cookies from files go into the store straight
 * away, while those of a Cookie header wait for preparePage(), which needs a page's address. The
 * store's signals feed a map and an order list that change together, and cookies() reads the two
 * back as one list. The profile is borrowed and must still be alive when the destructor runs.
 */
#include "companion/qtengine/ProfileIdentity.h"

#include "companion/core/AcceptLanguage.h"
#include "companion/core/CookieFile.h"
#include "companion/qtengine/RequestHeaderInterceptor.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/RequestHeader.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <algorithm>
#include <clocale>

namespace anchortrawler::companion {

namespace {

QNetworkCookie networkCookie(const Cookie &cookie, QUrl &origin) {
    QNetworkCookie made(QByteArray::fromStdString(cookie.name), QByteArray::fromStdString(cookie.value));
    const QString host = QString::fromStdString(cookieHost(cookie));
    made.setPath(QString::fromStdString(cookie.path));
    made.setSecure(cookie.secure);
    made.setHttpOnly(cookie.httpOnly);
    // Zero marks a session cookie: with no expiration date set, Qt treats it as one.
    if (cookie.expires != 0)
        made.setExpirationDate(QDateTime::fromSecsSinceEpoch(cookie.expires));
    // A host-only cookie is set through an address on its host and no domain.
    if (cookie.includeSubdomains)
        made.setDomain(u'.' + host);
    origin = QUrl((cookie.secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host + u'/');
    return made;
}

Cookie cookieOf(const QNetworkCookie &given) {
    Cookie cookie;
    cookie.domain = given.domain().toStdString();
    cookie.includeSubdomains = !cookie.domain.empty() && cookie.domain.front() == '.';
    cookie.path = given.path().isEmpty() ? std::string("/") : given.path().toStdString();
    cookie.secure = given.isSecure();
    cookie.httpOnly = given.isHttpOnly();
    // Zero is kept for session cookies, so a dated cookie is held at 1 or more: an expiry of -5 or
    // 0 seconds becomes 1 and still counts as dated.
    cookie.expires =
        given.isSessionCookie() ? 0 : std::max<qint64>(1, given.expirationDate().toSecsSinceEpoch());
    cookie.name = given.name().toStdString();
    cookie.value = given.value().toStdString();
    return cookie;
}

} // namespace

ProfileIdentity::ProfileIdentity(QWebEngineProfile *profile, const DumpOptions &options)
    : m_profile(profile) {
    // A null second argument only asks for the current locale and changes nothing; the answer
    // itself may be null, hence the fallback below.
    const char *locale = std::setlocale(LC_MESSAGES, nullptr);
    profile->setHttpAcceptLanguage(
        QString::fromStdString(weightedAcceptLanguage(acceptLanguageFor(locale ? locale : ""))));
    if (!options.userAgent.isEmpty())
        profile->setHttpUserAgent(options.userAgent);
    QList<RequestHeader> headers;
    for (const RequestHeader &header : options.requestHeaders) {
        if (header.name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) != 0) {
            headers << header;
            continue;
        }
        m_headerCookies += cookiesOfHeader(header.value);
    }
    if (!headers.isEmpty()) {
        m_interceptor = new RequestHeaderInterceptor(headers);
        profile->setUrlRequestInterceptor(m_interceptor);
    }
    QWebEngineCookieStore *store = profile->cookieStore();
    // Connected before loadAllCookies() and before the loop below, so that both the stored cookies
    // and the ones set from files are reported to the mirror.
    if (!options.cookieJar.isEmpty()) {
        QObject::connect(store, &QWebEngineCookieStore::cookieAdded, store,
                         [this](const QNetworkCookie &cookie) { cookieAdded(cookie); });
        QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, store,
                         [this](const QNetworkCookie &cookie) { cookieRemoved(cookie); });
        store->loadAllCookies();
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const Cookie &cookie : options.cookies) {
        if (cookieExpired(cookie, now))
            continue;
        QUrl origin;
        const QNetworkCookie made = networkCookie(cookie, origin);
        store->setCookie(made, origin);
    }
}

// The profile lets go of the interceptor before it is deleted. The store is both sender and
// receiver of the connections, so they would outlast this object and call into it through the
// captured pointer unless cut here.
ProfileIdentity::~ProfileIdentity() {
    if (m_interceptor) {
        m_profile->setUrlRequestInterceptor(nullptr);
        delete m_interceptor;
    }
    QObject::disconnect(m_profile->cookieStore(), nullptr, m_profile->cookieStore(), nullptr);
}

void ProfileIdentity::preparePage(const QUrl &address) {
    QWebEngineCookieStore *store = m_profile->cookieStore();
    // No domain is set, so each cookie belongs to the host of the address alone.
    for (const auto &[name, value] : std::as_const(m_headerCookies)) {
        QNetworkCookie cookie(name.toUtf8(), value.toUtf8());
        cookie.setPath(QStringLiteral("/"));
        store->setCookie(cookie, address);
    }
}

void ProfileIdentity::cookieAdded(const QNetworkCookie &given) {
    Cookie cookie = cookieOf(given);
    Key key{cookie.domain, cookie.path, cookie.name};
    // A key already known keeps its place and only its value changes: a, b, then a again leaves
    // the order a, b.
    if (m_cookies.find(key) == m_cookies.end())
        m_order.push_back(key);
    m_cookies[key] = std::move(cookie);
}

void ProfileIdentity::cookieRemoved(const QNetworkCookie &given) {
    const Cookie cookie = cookieOf(given);
    const Key key{cookie.domain, cookie.path, cookie.name};
    if (m_cookies.erase(key) > 0)
        m_order.erase(std::find(m_order.begin(), m_order.end(), key));
}

std::vector<Cookie> ProfileIdentity::cookies() const {
    std::vector<Cookie> all;
    // at() finds every key, because additions and removals keep the list and the map in step.
    for (const Key &key : m_order)
        all.push_back(m_cookies.at(key));
    return all;
}

} // namespace anchortrawler::companion
