/*
 * Splits a proxy address into scheme, host and port, and joins them again for Chromium's switch.
 * The checks run in order and the first that fails sets the problem, so a result holds either a
 * proxy or a reason.
 */
#include "companion/run/ProxyAddress.h"

#include <QUrl>

namespace anchortrawler::companion {

namespace {

int defaultPort(const QString &scheme) {
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    // The usual SOCKS port; only socks5 gets here, as parseProxyAddress() refuses other schemes
    // before it asks.
    return 1080;
}

} // namespace

ProxyAddressRead parseProxyAddress(const QString &text) {
    ProxyAddressRead read;
    // Without a scheme an address is an http proxy's, as for curl and the proxy variables.
    const QUrl url(text.contains(QLatin1String("://")) ? text : QStringLiteral("http://") + text,
                   QUrl::StrictMode);
    QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("socks5h"))
        scheme = QStringLiteral("socks5");
    if (!url.isValid() || url.host().isEmpty()) {
        read.problem =
            QStringLiteral("--proxy takes an address such as http://HOST:PORT or socks5://HOST:PORT");
        return read;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
        scheme != QLatin1String("socks5")) {
        // Quotes the scheme alone, cut to 20 characters, so nothing else of the address reaches
        // the message.
        read.problem = QStringLiteral("--proxy takes an http://, https:// or socks5:// address, not %1://")
                           .arg(url.scheme().left(20));
        return read;
    }
    if (!url.userInfo().isEmpty()) {
        read.problem = QStringLiteral("--proxy takes no user name or password in its address: the engines "
                                      "would not send them");
        return read;
    }
    if ((!url.path().isEmpty() && url.path() != QLatin1String("/")) || url.hasQuery() || url.hasFragment()) {
        read.problem = QStringLiteral("--proxy takes a scheme, a host and a port, nothing after them");
        return read;
    }
    read.proxy = ProxyAddress{scheme, url.host(), url.port(defaultPort(scheme))};
    return read;
}

QString proxyServerSwitch(const ProxyAddress &proxy) {
    const QString host = proxy.host.contains(u':') ? u'[' + proxy.host + u']' : proxy.host;
    return QStringLiteral("%1://%2:%3").arg(proxy.scheme, host).arg(proxy.port);
}

} // namespace anchortrawler::companion
