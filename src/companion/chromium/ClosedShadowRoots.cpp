/*
 * Finds the closed shadow roots in the documents of one session and hands them to the page's read,
 * doing the costly work last. Control runs as a chain of protocol replies: prepare() arms a freeze
 * watch, start() waits for the freeze, then links are counted by DOM search and compared with what
 * scripts can count, and the full pierced tree is fetched when the two differ or a search fails.
 * Every exit after start() passes through finish(), which reports once. Most replies hold a
 * QPointer to the finder, so one that arrives after its destruction does nothing. Object ids given
 * out belong to a group that the destructor releases, so the finder has to outlive the read that
 * uses them.
 */
#include "companion/chromium/ClosedShadowRoots.h"

#include "companion/chromium/AfterAll.h"
#include "companion/chromium/DevToolsClient.h"
#include "companion/chromium/FrameWorld.h"
#include "companion/chromium/SelfReadingFrames.h"
#include "companion/chromium/WorldCount.h"

#include <QJsonArray>
#include <QPointer>
#include <memory>
#include <utility>

namespace anchortrawler::companion::chromium {

namespace {

// The objects handed to the read live in a group of their own, let go of at once after it.
const QString kRootsGroup = QStringLiteral("anchortrawler-closed-roots");

// In the isolated world, which the page cannot reach: a promise kept once the document is frozen.
// A page's own listener may stop the event before it gets here, so the search waits for it a while
// at most (timers do not run in a frozen page).
const QString kWatchFreeze =
    QStringLiteral("globalThis.anchortrawlerFrozen = new Promise(function (resolve) { "
                   "document.addEventListener('freeze', resolve, { once: true }); }); true");
const QString kAwaitFreeze = QStringLiteral("globalThis.anchortrawlerFrozen");
// Upper bound on the wait for the freeze event; once it has passed the search starts regardless.
constexpr int kFreezeWaitMs = 1000;

// Every closed shadow root in the pierced tree, its own subtrees and the documents of the frames in
// this process included, under each frame it lies below: `frames` runs from the local root to the
// frame whose document `node` is in.
void collectClosedRoots(const QJsonObject &node, QStringList &frames,
                        QHash<QString, QList<int>> &rootsBelow) {
    // Open roots are walked as well, since a closed root may sit inside an open one. With `frames`
    // holding A and B, a closed root with node id 7 in B's document is listed under both A and B,
    // so the outermost frame's list holds every root found.
    for (const QJsonValue &root : node.value(QStringLiteral("shadowRoots")).toArray()) {
        const QJsonObject shadow = root.toObject();
        if (shadow.value(QStringLiteral("shadowRootType")).toString() == QLatin1String("closed")) {
            const int nodeId = shadow.value(QStringLiteral("nodeId")).toInt();
            for (const QString &frame : std::as_const(frames))
                rootsBelow[frame] << nodeId;
        }
        collectClosedRoots(shadow, frames, rootsBelow);
    }
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray())
        collectClosedRoots(child.toObject(), frames, rootsBelow);
    const QJsonObject content = node.value(QStringLiteral("contentDocument")).toObject();
    if (!content.isEmpty()) {
        // Pushed for the frame's own document and popped after it, so that siblings of the frame
        // element are again credited to the outer frames alone.
        frames << node.value(QStringLiteral("frameId")).toString();
        collectClosedRoots(content, frames, rootsBelow);
        frames.removeLast();
    }
}

} // namespace

ClosedShadowRoots::ClosedShadowRoots(DevToolsClient &client, Place place, const Scripts &scripts,
                                     Handover handover, bool framesReadThemselves, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_place(std::move(place))
    , m_scripts(scripts)
    , m_handover(handover)
    , m_framesReadThemselves(framesReadThemselves) {
    // The timer is one of two ways into enable(); the reply to the freeze promise is the other.
    m_freezeWait.setSingleShot(true);
    connect(&m_freezeWait, &QTimer::timeout, this, [this] { enable(); });
}

// Releasing the group makes the object ids from resolve() invalid, so a read that takes them as
// arguments must be over by now. On a closed client there is nothing left to tell.
ClosedShadowRoots::~ClosedShadowRoots() {
    if (!m_client.isOpen())
        return;
    m_client.send(QStringLiteral("Runtime.releaseObjectGroup"),
                  {{QStringLiteral("objectGroup"), kRootsGroup}}, m_place.session, {});
    // The DOM domain keeps every node it has sent bound while it is on.
    if (m_enabled)
        m_client.send(QStringLiteral("DOM.disable"), {}, m_place.session, {});
}

// Must run before the page is frozen: the listener has to be in place when the event fires, or the
// promise would stay pending and the search would wait out the timer. `then` is called even if the
// world could not be had or the finder has gone, so the caller's sequence goes on either way.
void ClosedShadowRoots::prepare(std::function<void()> then) {
    QPointer<ClosedShadowRoots> self(this);
    auto watch = [self, then] {
        if (!self || self->m_place.contextId == 0)
            return then();
        self->m_client.send(QStringLiteral("Runtime.evaluate"),
                            {{QStringLiteral("expression"), kWatchFreeze},
                             {QStringLiteral("contextId"), self->m_place.contextId},
                             {QStringLiteral("silent"), true}},
                            self->m_place.session, [then](const DevToolsReply &) { then(); });
    };
    if (m_place.contextId != 0)
        return watch();
    // A context id of 0 stands for no world. It is stored as it comes; watch() then skips the
    // evaluation and start() ends with no roots.
    frameWorld(m_client, m_place.session, m_place.frameId, m_scripts.worldName, [self, watch](int contextId) {
        if (self)
            self->m_place.contextId = contextId;
        watch();
    });
}

// `done` is called once, with the object ids of the roots for Handover::Arguments and with an
// empty list otherwise or when nothing was found.
void ClosedShadowRoots::start(Done done) {
    m_done = std::move(done);
    if (m_place.contextId == 0)
        return finish({});
    awaitFreeze();
}

void ClosedShadowRoots::awaitFreeze() {
    m_freezeWait.start(kFreezeWaitMs);
    QPointer<ClosedShadowRoots> self(this);
    // With awaitPromise the reply is held back until the promise resolves, so its arrival is the
    // sign that the document has frozen. An error reply also goes on to enable(), as the reply is
    // not looked at.
    m_client.send(QStringLiteral("Runtime.evaluate"),
                  {{QStringLiteral("expression"), kAwaitFreeze},
                   {QStringLiteral("contextId"), m_place.contextId},
                   {QStringLiteral("awaitPromise"), true},
                   {QStringLiteral("silent"), true}},
                  m_place.session, [self](const DevToolsReply &) {
                      if (self)
                          self->enable();
                  });
}

// Called by the timer and by the promise's reply, whichever is first; the exchange turns the later
// call into a no-op, so the search runs once.
void ClosedShadowRoots::enable() {
    if (std::exchange(m_searchBegun, true))
        return;
    m_freezeWait.stop();
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(QStringLiteral("DOM.enable"), {}, m_place.session, [self](const DevToolsReply &reply) {
        if (!self)
            return;
        if (!reply.ok())
            return self->finish({});
        // Set only after success, so that the destructor turns off the DOM domain just when this
        // finder turned it on.
        self->m_enabled = true;
        // The search walks every tree of every document in the process, closed shadow trees included.
        self->searchTags(0, 0);
    });
}

// Searches one tag per call and carries the sum along in `found`. With two tags that give 12 and 3
// matches, the calls are (0, 0), (1, 12) and (2, 15), and the last stores 15 in m_searched.
void ClosedShadowRoots::searchTags(int index, int found) {
    if (index >= m_scripts.searchedTags.size()) {
        m_searched = found;
        QPointer<ClosedShadowRoots> self(this);
        return findWorlds([self] {
            if (self)
                self->compareLight();
        });
    }
    QPointer<ClosedShadowRoots> self(this);
    search(QLatin1Char('<') + m_scripts.searchedTags.at(index) + QLatin1Char('>'),
           [self, index, found](int count) {
               if (!self)
                   return;
               // Without a full count there is nothing to compare against, so the comparisons are
               // skipped and the tree is fetched.
               if (count < 0)
                   return self->pierce();
               self->searchTags(index + 1, found + count);
           });
}

// Gives `then` the number of matches, or -1 if the search failed.
void ClosedShadowRoots::search(const QString &query, std::function<void(int)> then) {
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(QStringLiteral("DOM.performSearch"),
                  {{QStringLiteral("query"), query}, {QStringLiteral("includeUserAgentShadowDOM"), false}},
                  m_place.session, [self, then](const DevToolsReply &reply) {
                      if (!self)
                          return;
                      if (!reply.ok())
                          return then(-1);
                      // The matches themselves are not needed, and the browser holds a search's
                      // results until they are discarded.
                      self->m_client.send(
                          QStringLiteral("DOM.discardSearchResults"),
                          {{QStringLiteral("searchId"), reply.result.value(QStringLiteral("searchId"))}},
                          self->m_place.session, {});
                      then(reply.result.value(QStringLiteral("resultCount")).toInt());
                  });
}

// Collects the worlds that count() sums over. When frames do not read themselves, the one world of
// the local root is enough.
void ClosedShadowRoots::findWorlds(std::function<void()> then) {
    m_worlds = {m_place.contextId};
    if (!m_framesReadThemselves)
        return then();
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(
        QStringLiteral("Page.getFrameTree"), {}, m_place.session, [self, then](const DevToolsReply &reply) {
            if (!self)
                return;
            QStringList frames =
                framesThatMayReadThemselves(reply.result.value(QStringLiteral("frameTree")).toObject());
            // The local root is already in m_worlds. Counted twice, its links could lift the sum
            // to the searched number and hide links that lie in closed trees.
            frames.removeAll(self->m_place.frameId);
            // A world that could not be had counts as a frame that cannot be counted.
            const std::function<void()> partDone = afterAll(static_cast<int>(frames.size()) + 1, then);
            for (const QString &frame : std::as_const(frames))
                frameWorld(self->m_client, self->m_place.session, frame, self->m_scripts.worldName,
                           [self, partDone](int contextId) {
                               if (!self)
                                   return;
                               self->m_worlds << contextId;
                               partDone();
                           });
            // Matches the extra one in the afterAll() count, so `then` is still reached when there
            // are no other frames.
            partDone();
        });
}

// Evaluates the expression in every world of m_worlds and gives the sum once the last has
// answered. One failure makes the result -1: worlds giving 10, 2 and a failure yield -1, not 12.
void ClosedShadowRoots::count(const QString &expression, std::function<void(int)> then) {
    struct Sum {
        int total = 0;
        int left = 0;
        bool failed = false;
    };
    auto sum = std::make_shared<Sum>();
    sum->left = static_cast<int>(m_worlds.size());
    for (const int contextId : std::as_const(m_worlds)) {
        if (contextId == 0) {
            sum->failed = true;
            if (--sum->left == 0)
                then(-1);
            continue;
        }
        countInWorld(m_client, m_place.session, contextId, expression, [sum, then](int counted) {
            if (counted < 0)
                sum->failed = true;
            else
                sum->total += counted;
            if (--sum->left == 0)
                then(sum->failed ? -1 : sum->total);
        });
    }
}

// First and strictest test: if the search found 15 links and 15 are counted outside shadow trees,
// no shadow tree holds any, and the flag records that beside the empty result. A count of 12, or
// -1, moves on to compare().
void ClosedShadowRoots::compareLight() {
    QPointer<ClosedShadowRoots> self(this);
    count(m_scripts.lightLinkCount, [self](int light) {
        if (!self)
            return;
        if (light >= 0 && light >= self->m_searched) {
            self->m_shadowTreesHoldNoLinks = true;
            return self->finish({});
        }
        self->compare();
    });
}

// Second test, with links in reachable shadow trees counted too. If that makes up the 15, no
// closed root has to be opened; 14 would mean that a link lies out of reach, and the tree is
// fetched. A failed count leads there as well.
void ClosedShadowRoots::compare() {
    QPointer<ClosedShadowRoots> self(this);
    count(m_scripts.reachableLinkCount, [self](int reached) {
        if (!self)
            return;
        if (reached >= 0 && reached >= self->m_searched)
            return self->finish({});
        self->pierce();
    });
}

// Depth -1 asks for the whole tree and `pierce` takes it through shadow roots and frame documents.
// The node ids that resolve() needs come from this reply.
void ClosedShadowRoots::pierce() {
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(
        QStringLiteral("DOM.getDocument"), {{QStringLiteral("depth"), -1}, {QStringLiteral("pierce"), true}},
        m_place.session, [self](const DevToolsReply &reply) {
            if (!self)
                return;
            if (!reply.ok())
                return self->finish({});
            QStringList frames{self->m_place.frameId};
            QHash<QString, QList<int>> rootsBelow;
            collectClosedRoots(reply.result.value(QStringLiteral("root")).toObject(), frames, rootsBelow);
            self->handOver(rootsBelow);
        });
}

void ClosedShadowRoots::handOver(const QHash<QString, QList<int>> &rootsBelow) {
    // The walk starts with the local root's frame in the list, so this entry covers every closed
    // root; if it is empty, no other frame has one.
    const QList<int> all = rootsBelow.value(m_place.frameId);
    if (all.isEmpty())
        return finish({});
    // A root of a frame of another origin is no object of the local root's world (the protocol gives
    // none); that frame reads itself, with what is left with it.
    QStringList frames;
    if (m_framesReadThemselves)
        for (auto it = rootsBelow.cbegin(); it != rootsBelow.cend(); ++it)
            if (it.key() != m_place.frameId)
                frames << it.key();
    // The local roots may be resolved while other frames are still pending, so they are parked
    // here until every part is done.
    auto localRoots = std::make_shared<QStringList>();
    QPointer<ClosedShadowRoots> self(this);
    const std::function<void()> partDone = afterAll(static_cast<int>(frames.size()) + 1, [self, localRoots] {
        if (self)
            self->finish(self->m_handover == Handover::Arguments ? *localRoots : QStringList());
    });
    resolve(m_place.contextId, all, [self, localRoots, partDone](const QStringList &roots) {
        if (!self)
            return;
        if (self->m_handover == Handover::Arguments) {
            *localRoots = roots;
            return partDone();
        }
        self->keep(self->m_place.contextId, roots, partDone);
    });
    // These frames get their roots through keep() whichever handover was chosen, since the result
    // given to `done` carries the local root's objects alone.
    for (const QString &frame : std::as_const(frames)) {
        const QList<int> nodeIds = rootsBelow.value(frame);
        frameWorld(
            m_client, m_place.session, frame, m_scripts.worldName, [self, nodeIds, partDone](int contextId) {
                if (!self)
                    return;
                if (contextId == 0)
                    return partDone();
                self->resolve(contextId, nodeIds, [self, contextId, partDone](const QStringList &roots) {
                    if (self)
                        self->keep(contextId, roots, partDone);
                });
            });
    }
}

// Turns node ids into object ids that are valid in the given world, in the order of `nodeIds`
// whatever order the replies come in. A node that cannot be resolved leaves its slot empty and is
// dropped at the end: of ids 7, 9 and 12 with 9 refused, two object ids remain, those of 7 and 12.
void ClosedShadowRoots::resolve(int contextId, const QList<int> &nodeIds,
                                std::function<void(const QStringList &)> then) {
    if (nodeIds.isEmpty())
        return then({});
    struct Pending {
        QStringList roots;
        int left = 0;
    };
    auto pending = std::make_shared<Pending>();
    pending->left = static_cast<int>(nodeIds.size());
    pending->roots.resize(nodeIds.size());
    QPointer<ClosedShadowRoots> self(this);
    for (qsizetype i = 0; i < nodeIds.size(); ++i) {
        m_client.send(QStringLiteral("DOM.resolveNode"),
                      {{QStringLiteral("nodeId"), nodeIds[i]},
                       {QStringLiteral("executionContextId"), contextId},
                       {QStringLiteral("objectGroup"), kRootsGroup}},
                      m_place.session, [self, pending, i, then](const DevToolsReply &reply) {
                          if (!self)
                              return;
                          if (reply.ok())
                              pending->roots[i] = reply.result.value(QStringLiteral("object"))
                                                      .toObject()
                                                      .value(QStringLiteral("objectId"))
                                                      .toString();
                          if (--pending->left > 0)
                              return;
                          pending->roots.removeAll(QString());
                          then(pending->roots);
                      });
    }
}

// Passes the roots as arguments to the script's function in that frame's world. `then` follows
// even if the call fails, so one frame cannot hold up the others.
void ClosedShadowRoots::keep(int contextId, const QStringList &roots, std::function<void()> then) {
    if (roots.isEmpty())
        return then();
    QJsonArray objects;
    for (const QString &objectId : roots)
        objects.append(QJsonObject{{QStringLiteral("objectId"), objectId}});
    m_client.send(QStringLiteral("Runtime.callFunctionOn"),
                  {{QStringLiteral("functionDeclaration"), m_scripts.keepInFrame},
                   {QStringLiteral("executionContextId"), contextId},
                   {QStringLiteral("arguments"), objects},
                   {QStringLiteral("returnByValue"), true},
                   {QStringLiteral("silent"), true}},
                  m_place.session, [then](const DevToolsReply &) { then(); });
}

void ClosedShadowRoots::finish(const QStringList &roots) {
    if (m_finished)
        return;
    m_finished = true;
    // Moved to a local first, because the callback may delete this finder; no member is touched
    // after the call.
    const Done done = std::move(m_done);
    if (done)
        done(roots);
}

} // namespace anchortrawler::companion::chromium
