#include "companion/run/PageFailures.h"

namespace anchortrawler::companion {

QString timedOutFailure(int timeoutMilliseconds) {
    return QStringLiteral("timed out after %1 s").arg(timeoutMilliseconds / 1000.0);
}

QString memoryBoundFailure(int megabytes) {
    return QStringLiteral("used more than %1 MB").arg(megabytes);
}

QString downloadFailure(const QString &mediaType) {
    return mediaType.isEmpty() ? QStringLiteral("a download, not a page")
                               : QStringLiteral("a download of %1, not a page").arg(mediaType);
}

bool isProxyRefusal(const QString &errorText) {
    return errorText.endsWith(QLatin1String("ERR_PROXY_CONNECTION_FAILED")) ||
           errorText.endsWith(QLatin1String("ERR_SOCKS_CONNECTION_FAILED")) ||
           errorText.endsWith(QLatin1String("ERR_TUNNEL_CONNECTION_FAILED"));
}

QString proxyRefusedFailure() {
    return QStringLiteral("the proxy refused the connection");
}

} // namespace anchortrawler::companion
