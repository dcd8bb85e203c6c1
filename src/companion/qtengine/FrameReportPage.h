#pragma once

#include "engine/SilentWebPage.h"

#include <QSize>
#include <memory>

namespace anchortrawler::companion {

class PageViewport;

// A silent page that picks the frames' reports of themselves (frameSelfReadScript) out of the
// console messages. The page's own console output is dropped, as on any silent page. A page that is
// to be laid out holds the view that gives it its viewport.
class FrameReportPage : public engine::SilentWebPage {
    Q_OBJECT

public:
    FrameReportPage(QWebEngineProfile *profile, const QString &secret, QObject *parent = nullptr);
    ~FrameReportPage() override;

    // Lays the page's documents out in a viewport of this size from now on.
    void layOutIn(const QSize &viewport);

signals:
    // A frame's report, without the secret that led it.
    void frameReported(const QString &report);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;

private:
    QString m_secret;
    std::unique_ptr<PageViewport> m_viewport; // goes before the page it shows
};

} // namespace anchortrawler::companion
