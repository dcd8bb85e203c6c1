#pragma once

#include "engine/SilentWebPage.h"

namespace anchortrawler::companion {

// A silent page that picks the frames' reports of themselves (frameSelfReadScript) out of the
// console messages. The page's own console output is dropped, as on any silent page.
class FrameReportPage : public engine::SilentWebPage {
    Q_OBJECT

public:
    FrameReportPage(QWebEngineProfile *profile, const QString &secret, QObject *parent = nullptr);

signals:
    // A frame's report, without the secret that led it.
    void frameReported(const QString &report);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    QString m_secret;
};

} // namespace anchortrawler::companion
