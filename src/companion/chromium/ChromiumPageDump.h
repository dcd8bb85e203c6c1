#pragma once

#include "companion/chromium/ReadScripts.h"
#include "companion/core/DumpedPage.h"
#include "companion/core/FrameTree.h"
#include "companion/run/DumpOptions.h"
#include "harvesting/RunHeader.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;

// One address on the headless shell: a browser context of its own (so a renderer of its own and
// no cookie or cache shared with another page), one target in it, loaded, then read once it has
// fired its load event (and the settle time has passed) or when its time is up. Every document is
// read in the bridge's isolated world, in one snapshot per document; frames that live in another
// process are attached as they start, get the same scripts before any of theirs, and report on
// their own sessions.
class ChromiumPageDump : public QObject {
    Q_OBJECT

public:
    struct Context {
        const DumpOptions &options;
        DevToolsClient &client;
        const ReadScripts &scripts;
        QString secret; // known to the frame scripts alone
        QString requestKey;
        const harvesting::DateTimeFormats &formats;
    };

    ChromiumPageDump(QString address, const Context &context, QObject *parent = nullptr);
    ~ChromiumPageDump() override;

    void start();
    // The engine went away under the page.
    void engineEnded(const QString &reason);

    const QString &address() const { return m_address; }
    const DumpedPage &result() const { return m_result; }
    const QString &failure() const { return m_failure; }
    const QStringList &notices() const { return m_notices; }

signals:
    void finished();

private:
    void createTarget();
    void attach(const QString &targetId);
    void prepareSession(const QString &session, std::function<void()> prepared);
    void navigate();
    void sessionEvent(const QString &session, const QString &method, const QJsonObject &params);
    void childAttached(const QJsonObject &params);
    void loaded();
    void timeUp();
    void requestRead();
    void readIn(int contextId);
    void readWindowsWay(int contextId);
    void readFrameTree(int contextId, bool askOthers);
    void takeFrameReport(const QString &report);
    bool addFrameReport(const QString &report);
    void endFrameRead();
    bool frameReadWanted() const;
    int readTimeout() const;
    void fail(const QString &reason);
    void finish();

    QString m_address;
    Context m_context;
    QString m_browserContext;
    QString m_targetId;
    QString m_session;
    QSet<QString> m_sessions; // the top session and every attached frame's
    QString m_worldName;
    QTimer m_timeout;
    QTimer m_settle;
    QTimer m_readWait;
    DumpedPage m_result;
    QString m_failure;
    QStringList m_notices;
    QString m_readId;
    FrameTree m_tree;
    bool m_frameReadAnswered = false;
    bool m_frameReadAskOthers = false;
    bool m_navigated = false;
    bool m_loadSeen = false;
    bool m_readRequested = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion::chromium
