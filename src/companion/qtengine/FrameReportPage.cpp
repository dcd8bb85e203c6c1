#include "companion/qtengine/FrameReportPage.h"

#include "companion/qtengine/PageViewport.h"

namespace anchortrawler::companion {

FrameReportPage::FrameReportPage(QWebEngineProfile *profile, const QString &secret, QObject *parent)
    : engine::SilentWebPage(profile, secret, parent)
    , m_secret(secret) {}

FrameReportPage::~FrameReportPage() = default;

void FrameReportPage::layOutIn(const QSize &viewport) {
    m_viewport = std::make_unique<PageViewport>(this, viewport);
}

void FrameReportPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                               int lineNumber, const QString &sourceID) {
    if (message.size() > m_secret.size() && message.startsWith(m_secret)) {
        emit frameReported(message.mid(m_secret.size()));
        return;
    }
    engine::SilentWebPage::javaScriptConsoleMessage(level, message, lineNumber, sourceID);
}

} // namespace anchortrawler::companion
