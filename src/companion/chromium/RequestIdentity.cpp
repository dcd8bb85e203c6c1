#include "companion/chromium/RequestIdentity.h"

#include "companion/chromium/ProtocolCookies.h"
#include "companion/core/AcceptLanguage.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/RequestHeader.h"

#include <QDateTime>
#include <QRegularExpression>
#include <clocale>

namespace anchortrawler::companion::chromium {

RequestIdentity::RequestIdentity(const DumpOptions &options)
    : m_userAgent(options.userAgent)
    , m_cookies(cookieParams(options.cookies, QDateTime::currentSecsSinceEpoch())) {
    const char *locale = std::setlocale(LC_MESSAGES, nullptr);
    m_acceptLanguage = QString::fromStdString(acceptLanguageFor(locale ? locale : ""));
    for (const RequestHeader &header : options.requestHeaders) {
        if (header.name.compare(QLatin1String("Cookie"), Qt::CaseInsensitive) == 0) {
            m_headerCookies += cookiesOfHeader(header.value);
            continue;
        }
        // Given twice, a header goes with its values joined, as a browser joins them.
        const QString before = m_headers.value(header.name).toString();
        m_headers.insert(header.name,
                         before.isEmpty() ? header.value : before + QStringLiteral(", ") + header.value);
    }
}

QJsonObject RequestIdentity::desktopAgentMetadata(const QString &engineUserAgent) {
    // "... HeadlessChrome/156.0.8078.159 Safari/537.36" -> "156.0.8078.159"
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("Chrome/([0-9.]+)")).match(engineUserAgent);
    const QString version = match.hasMatch() ? match.captured(1) : QString();
    const QString major = version.section(u'.', 0, 0);
    auto brands = [](const QString &chromium, const QString &other) {
        return QJsonArray{QJsonObject{{QStringLiteral("brand"), QStringLiteral("Chromium")},
                                      {QStringLiteral("version"), chromium}},
                          QJsonObject{{QStringLiteral("brand"), QStringLiteral("Not-A.Brand")},
                                      {QStringLiteral("version"), other}}};
    };
    return {{QStringLiteral("brands"), brands(major, QStringLiteral("24"))},
            {QStringLiteral("fullVersionList"), brands(version, QStringLiteral("24.0.0.0"))},
            {QStringLiteral("fullVersion"), version},
            {QStringLiteral("platform"), QStringLiteral("Linux")},
            {QStringLiteral("platformVersion"), QString()},
            {QStringLiteral("architecture"), QStringLiteral("x86")},
            {QStringLiteral("model"), QString()},
            {QStringLiteral("mobile"), false}};
}

QString RequestIdentity::desktopUserAgent(const QString &engineUserAgent) {
    QString agent = engineUserAgent;
    return agent.replace(QLatin1String("HeadlessChrome/"), QLatin1String("Chrome/"));
}

void RequestIdentity::prepareSession(const Command &command, const QString &engineUserAgent, bool topSession,
                                     const QUrl &address) const {
    QJsonObject agent{{QStringLiteral("userAgent"),
                       m_userAgent.isEmpty() ? desktopUserAgent(engineUserAgent) : m_userAgent},
                      {QStringLiteral("acceptLanguage"), m_acceptLanguage}};
    // Without the metadata the override leaves navigator.userAgentData without brands, which no
    // browser has; the user's own agent string says nothing to base them on.
    if (m_userAgent.isEmpty())
        agent.insert(QStringLiteral("userAgentMetadata"), desktopAgentMetadata(engineUserAgent));
    command(QStringLiteral("Emulation.setUserAgentOverride"), agent);
    // The headers are added only while the network domain is on, which costs an event a request.
    if (!m_headers.isEmpty()) {
        command(QStringLiteral("Network.enable"), {});
        command(QStringLiteral("Network.setExtraHTTPHeaders"), {{QStringLiteral("headers"), m_headers}});
    }
    if (!topSession)
        return;
    QJsonArray cookies = m_cookies;
    for (const auto &[name, value] : m_headerCookies)
        cookies.append(QJsonObject{{QStringLiteral("name"), name},
                                   {QStringLiteral("value"), value},
                                   {QStringLiteral("url"), address.toString(QUrl::FullyEncoded)}});
    if (!cookies.isEmpty())
        command(QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}});
}

} // namespace anchortrawler::companion::chromium
