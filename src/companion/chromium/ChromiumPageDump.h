#pragma once

#include "companion/chromium/NetworkActivity.h"
#include "companion/chromium/ReadScripts.h"
#include "companion/chromium/RequestIdentity.h"
#include "companion/core/DumpedPage.h"
#include "companion/core/FrameTreeRead.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/PageJob.h"
#include "harvesting/RunHeader.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <optional>

namespace anchortrawler::companion::chromium {

class ChromiumEngine;
class ClosedShadowRoots;
class DevToolsClient;
struct DevToolsReply;
class PageScroller;

// One address on the headless shell: a browser context of its own (so a renderer of its own and
// no cookie or cache shared with another page), one target in it, loaded, then read once it has
// fired its load event (and the settle time has passed) or when its time is up. Every document is
// read in the bridge's isolated world, in one snapshot per document; frames that live in another
// process are attached as they start, get the same scripts before any of theirs, and report on
// their own sessions. A page started before its engine is ready waits for it; a page takes one of
// the engine's spare targets when one stands ready. A page is laid out in the options' viewport (unless
// the options say otherwise) and read once it has rendered after its load; one that is to be
// scrolled is scrolled to its end before it is read, within its time; a read of shadow
// trees first has the protocol find the closed ones, in every process that holds frames of the page,
// and reads every frame while the page is frozen.
class ChromiumPageDump : public PageJob {
    Q_OBJECT

public:
    struct Context {
        const DumpOptions &options;
        ChromiumEngine &engine;
        const ReadScripts &scripts;
        const RequestIdentity &identity;
        QString secret; // known to the frame scripts alone
        QString requestKey;
        const harvesting::DateTimeFormats &formats;
    };

    ChromiumPageDump(QString address, const Context &context, QObject *parent = nullptr);
    ~ChromiumPageDump() override;

    void start() override;

private:
    void begin();
    // The engine went away under the page, or before it could start the page.
    void engineEnded(const QString &reason);
    DevToolsClient &client();
    // A reply to one of the page's commands: `then` gets its result while the page is still going;
    // an error fails the page.
    std::function<void(const DevToolsReply &)>
    whileGoing(std::function<void(ChromiumPageDump *page, const QJsonObject &result)> then);
    void createContext();
    void createTarget();
    void spareEnded();
    void frameRendererEnded();
    void attach(const QString &targetId);
    void prepareSession(const QString &session, std::function<void()> prepared);
    void navigate();
    void sessionEvent(const QString &session, const QString &method, const QJsonObject &params);
    void answerDialog(const QString &session, const QJsonObject &params);
    void childAttached(const QJsonObject &params);
    void topDocumentNetworkEvent(const QString &method, const QJsonObject &params);
    void topResponseFailed();
    void loaded();
    void settled();
    // A laid-out page is read once it has rendered after its load.
    void awaitRenderedFrames();
    void scroll();
    void documentResponse(const QJsonObject &params);
    void timeUp();
    void lastChanceUp();
    void requestRead();
    void readIn(int contextId);
    // A finder's closed roots (for the read that takes them as arguments), once it is done.
    using RootsFound = std::function<void(ClosedShadowRoots *finder, const QStringList &roots)>;
    void findClosedRoots(int contextId, const RootsFound &found);
    void thaw();
    void readWindowsWay(int contextId, const QStringList &closedRoots);
    void beginFrameRead(bool allFrames);
    QString frameReadId() const;
    void readFrameTree(int contextId, bool askOthers);
    // Every frame's read while the page is frozen: the top frame's and, as each process's closed
    // roots are found, the reads of that process's frames that the frames above may not enter.
    void readFramesHeld(int contextId);
    void readFramesOf(const QString &session, bool lightOnly);
    bool frameReportsDue() const;
    void readTopFrame(int contextId, const QString &request, const QStringList &closedRoots);
    void takeFrameReport(const QString &report);
    void endFrameRead();
    bool frameReadWanted() const;
    int frameReadWait() const;
    int readTimeout() const;
    void finish();
    // The cookies of the page's context for the cookie jar, then finished().
    void takeCookiesAndEnd();

    Context m_context;
    QString m_browserContext;
    QString m_targetId;
    QString m_session;
    QSet<QString> m_sessions;              // the top session and every attached frame's
    QHash<QString, QString> m_childFrames; // an attached frame's session -> its frame's id
    QString m_worldName;
    QString m_documentType;       // the top document's media type, from its response
    QString m_retryAfter;         // the top document's Retry-After, from its response
    QString m_topRequest;         // the network request of the top document's navigation
    QString m_topResponseFailure; // why that request failed, once it has
    QTimer m_timeout;
    QTimer m_lastChance; // the page's time and one second
    QTimer m_settle;
    QTimer m_readWait;
    std::optional<FrameTreeRead> m_frameRead; // while the frames' read is under way
    NetworkActivity m_network;                // watched while the page is scrolled
    PageScroller *m_scroller = nullptr;
    QList<ClosedShadowRoots *> m_closedRoots; // held until the reads that enter them are done
    bool m_scrolling = false;
    bool m_frozen = false;       // from the closed roots' search to the top frame's read, or every frame's
    bool m_frameReadAll = false; // the frames' read gives every frame's links, not only their addresses
    bool m_framesHeld = false;   // every frame is read at the bridge's request, the page frozen
    int m_selfReadsLeft = 0;     // processes whose frames' reads of themselves are not all in
    bool m_begun = false;        // on a ready engine
    bool m_onSpare = false;      // in a spare target of the engine's, which may have ended before
    bool m_navigationSent = false;
    bool m_navigated = false;
    bool m_loadSeen = false;
    bool m_readRequested = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion::chromium
