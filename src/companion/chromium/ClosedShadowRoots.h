#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;

// Finds the closed shadow roots of the documents in one renderer process of a page (one session:
// its local root frame and the frames of that process below it), which no script can reach, and
// hands each over as an object of the bridge's isolated world, for the read to enter. A whole
// pierced document costs seconds on a big page, so it is fetched only when the protocol's search
// counts more links than the isolated world reaches: a page without closed shadow trees that hold
// links pays for two searches and a count, and one whose shadow trees hold none at all for a count
// that walks no tree. A read that cannot tell goes without closed roots. Where the frames read
// themselves, the counts are those of every frame of the process that reads itself, added up.
// A frame that reads itself (one its parent may not enter, and a local root of another process) has
// its roots left with it beforehand, those of the frames below it included.
class ClosedShadowRoots : public QObject {
    Q_OBJECT

public:
    struct Place {
        QString session;
        QString frameId;   // the session's local root
        int contextId = 0; // its isolated world's, or 0 for prepare() to ask for
    };
    struct Scripts {
        QString worldName;
        QString reachableLinkCount;
        QString lightLinkCount;
        QString keepInFrame; // a function declaration that takes the roots as its arguments
        // The tags the counts count, which the search counts too.
        QStringList searchedTags = {QStringLiteral("a"), QStringLiteral("area")};
    };
    enum class Handover {
        Arguments, // the local root's roots go to `Done`, for a read that takes them as arguments
        Kept,      // every frame's are left with it, for reads that messages start
    };
    // The local root's roots' object ids in its isolated world, with Handover::Arguments; empty when
    // there are none, they could not be had, or they were kept.
    using Done = std::function<void(const QStringList &roots)>;

    // With `framesReadThemselves` the frames below the local root get their roots left with them too.
    ClosedShadowRoots(DevToolsClient &client, Place place, const Scripts &scripts, Handover handover,
                      bool framesReadThemselves, QObject *parent = nullptr);
    ~ClosedShadowRoots() override;

    // Before the page is frozen: watches for its freeze, so that the search waits until this
    // process has frozen.
    void prepare(std::function<void()> then);
    void start(Done done);
    // Once done: the search found every link of the process outside shadow trees, in documents the
    // local root's world reaches, so a read need not look for shadow trees.
    bool shadowTreesHoldNoLinks() const { return m_shadowTreesHoldNoLinks; }
    const QString &session() const { return m_place.session; }

private:
    void awaitFreeze();
    void enable();
    void search(const QString &query, std::function<void(int)> then);
    void findWorlds(std::function<void()> then);
    void count(const QString &expression, std::function<void(int)> then);
    void compareLight();
    // Adds up the search's counts of the tags from `index` on.
    void searchTags(int index, int found);
    void compare();
    void pierce();
    void handOver(const QHash<QString, QList<int>> &rootsBelow);
    void resolve(int contextId, const QList<int> &nodeIds, std::function<void(const QStringList &)> then);
    void keep(int contextId, const QStringList &roots, std::function<void()> then);
    void finish(const QStringList &roots);

    DevToolsClient &m_client;
    Place m_place;
    Scripts m_scripts;
    Handover m_handover;
    bool m_framesReadThemselves;
    Done m_done;
    QTimer m_freezeWait;
    QList<int> m_worlds; // the isolated worlds the counts are taken in, the local root's first
    int m_searched = 0;
    bool m_enabled = false;
    bool m_searchBegun = false;
    bool m_shadowTreesHoldNoLinks = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion::chromium
