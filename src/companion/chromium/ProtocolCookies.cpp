#include "companion/chromium/ProtocolCookies.h"

#include "companion/core/CookieFile.h"

#include <QJsonObject>
#include <QString>
#include <cmath>

namespace anchortrawler::companion::chromium {

namespace {

QString text(const std::string &bytes) {
    return QString::fromStdString(bytes);
}

} // namespace

QJsonArray cookieParams(const std::vector<Cookie> &cookies, std::int64_t now) {
    QJsonArray params;
    for (const Cookie &cookie : cookies) {
        if (cookieExpired(cookie, now))
            continue;
        QJsonObject param{{QStringLiteral("name"), text(cookie.name)},
                          {QStringLiteral("value"), text(cookie.value)},
                          {QStringLiteral("path"), text(cookie.path)},
                          {QStringLiteral("secure"), cookie.secure},
                          {QStringLiteral("httpOnly"), cookie.httpOnly}};
        const QString host = text(cookieHost(cookie));
        if (cookie.includeSubdomains)
            param.insert(QStringLiteral("domain"), u'.' + host);
        else
            param.insert(QStringLiteral("url"),
                         (cookie.secure ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
                             text(cookie.path));
        if (cookie.expires != 0)
            param.insert(QStringLiteral("expires"), static_cast<double>(cookie.expires));
        params.append(param);
    }
    return params;
}

std::vector<Cookie> cookiesOfProtocol(const QJsonArray &cookies) {
    std::vector<Cookie> taken;
    for (const QJsonValue &value : cookies) {
        const QJsonObject given = value.toObject();
        Cookie cookie;
        cookie.domain = given.value(QStringLiteral("domain")).toString().toStdString();
        cookie.includeSubdomains = !cookie.domain.empty() && cookie.domain.front() == '.';
        cookie.path = given.value(QStringLiteral("path")).toString(QStringLiteral("/")).toStdString();
        cookie.secure = given.value(QStringLiteral("secure")).toBool();
        cookie.httpOnly = given.value(QStringLiteral("httpOnly")).toBool();
        const double expires = given.value(QStringLiteral("expires")).toDouble(-1);
        cookie.expires =
            given.value(QStringLiteral("session")).toBool() || !std::isfinite(expires) || expires <= 0
                ? 0
                : static_cast<std::int64_t>(expires);
        cookie.name = given.value(QStringLiteral("name")).toString().toStdString();
        cookie.value = given.value(QStringLiteral("value")).toString().toStdString();
        taken.push_back(std::move(cookie));
    }
    return taken;
}

} // namespace anchortrawler::companion::chromium
