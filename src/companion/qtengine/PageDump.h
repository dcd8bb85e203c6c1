#pragma once

#include "companion/core/DumpedPage.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/PageJob.h"
#include "harvesting/RunHeader.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace anchortrawler::companion {

class FrameReportPage;
class PageSpares;
class RendererGuard;

// One address on Qt WebEngine: its page is loaded, read once it and its frames have finished
// loading (and the settle time has passed), or when the page's time is up, and gathered as the
// options say. The page has a renderer of its own, which is ended when it holds more memory than
// the options allow, or when it has not answered a second after the page's time is up: a page
// never costs more than that, nor holds up another.
class PageDump : public PageJob {
    Q_OBJECT

public:
    struct Context {
        const DumpOptions &options;
        QWebEngineProfile *profile;
        PageSpares &pages; // where the page to load in comes from
        QString secret;    // known to the frame scripts alone
        const harvesting::DateTimeFormats &formats;
    };

    PageDump(QString address, const Context &context, QObject *parent = nullptr);
    ~PageDump() override;

    void start() override;

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void downloadRequested(const QUrl &url, const QString &mediaType);
    bool hasOwnDocument() const;
    void settled();
    // A laid-out page is read once it has rendered after its load.
    void awaitRenderedFrames();
    void pollRenderedFrames();
    void timeUp();
    void lastChanceUp();
    void rendererEnded();
    void requestRead();
    void readWindowsWay();
    void gatherWindowsWay(const QVariant &reply);
    void readAllFrames(bool askOthers);
    int frameReadWait() const;
    void finish();

    Context m_context;
    FrameReportPage *m_page = nullptr;
    RendererGuard *m_guard = nullptr;
    QTimer m_timeout;
    QTimer m_lastChance; // the page's time and one second
    QTimer m_settle;
    QList<QUrl> m_topNavigations;
    bool m_readRequested = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion
