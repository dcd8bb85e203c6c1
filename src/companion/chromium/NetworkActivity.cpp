#include "companion/chromium/NetworkActivity.h"

namespace anchortrawler::companion::chromium {

NetworkActivity::NetworkActivity() {
    m_sinceChange.start();
}

void NetworkActivity::take(const QString &session, const QString &method, const QJsonObject &params) {
    const QString request = session + QLatin1Char('/') + params.value(QStringLiteral("requestId")).toString();
    if (method == QLatin1String("Network.requestWillBeSent")) {
        m_inFlight.insert(request);
        m_sinceChange.restart();
    } else if (method == QLatin1String("Network.loadingFinished") ||
               method == QLatin1String("Network.loadingFailed")) {
        // A redirect sends its next request under the same id, so one id stands for its whole chain.
        if (m_inFlight.remove(request))
            m_sinceChange.restart();
    }
}

qint64 NetworkActivity::quietFor() const {
    return m_inFlight.isEmpty() ? m_sinceChange.elapsed() : 0;
}

} // namespace anchortrawler::companion::chromium
