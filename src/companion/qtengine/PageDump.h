#pragma once

#include "companion/core/DumpedPage.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/PageJob.h"
#include "harvesting/RunHeader.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

class QWebEngineLoadingInfo;
class QWebEngineProfile;

namespace anchortrawler::engine {
class PageReader;
}

namespace anchortrawler::companion {

class FrameReportPage;
class ReadGate;

// One address on Qt WebEngine: its page is loaded, read once it and its frames have finished
// loading (and the settle time has passed), or when the page's time is up, and gathered as the
// options say.
class PageDump : public PageJob {
    Q_OBJECT

public:
    struct Context {
        const DumpOptions &options;
        QWebEngineProfile *profile;
        QString secret; // known to the frame scripts alone
        ReadGate &gate;
        const harvesting::DateTimeFormats &formats;
    };

    PageDump(QString address, const Context &context, QObject *parent = nullptr);
    ~PageDump() override;

    void start() override;

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void timeUp();
    void rendererEnded();
    void requestRead();
    void readWindowsWay();
    void readAllFrames(bool askOthers);
    void endRead();
    int readTimeout() const;
    void finish();

    Context m_context;
    FrameReportPage *m_page = nullptr;
    engine::PageReader *m_reader = nullptr;
    QTimer m_timeout;
    QTimer m_settle;
    bool m_readRequested = false;
    bool m_reading = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion
