#include "browser/FrameReportPage.h"

namespace anchortrawler::browser {

FrameReportPage::FrameReportPage(QWebEngineProfile *profile, const QString &secret, QObject *parent)
    : SilentWebPage(profile, secret, parent)
    , m_secret(secret) {}

void FrameReportPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                               int lineNumber, const QString &sourceID) {
    if (message.size() > m_secret.size() && message.startsWith(m_secret)) {
        emit frameReported(message.mid(m_secret.size()));
        return;
    }
    SilentWebPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

} // namespace anchortrawler::browser
