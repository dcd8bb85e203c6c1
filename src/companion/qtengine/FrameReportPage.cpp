#include "companion/qtengine/FrameReportPage.h"

namespace anchortrawler::companion {

FrameReportPage::FrameReportPage(QWebEngineProfile *profile, const QString &secret, QObject *parent)
    : engine::SilentWebPage(profile, secret, parent)
    , m_secret(secret) {}

void FrameReportPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                               int lineNumber, const QString &sourceID) {
    if (message.size() > m_secret.size() && message.startsWith(m_secret)) {
        emit frameReported(message.mid(m_secret.size()));
        return;
    }
    engine::SilentWebPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

} // namespace anchortrawler::companion
