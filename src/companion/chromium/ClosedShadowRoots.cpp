#include "companion/chromium/ClosedShadowRoots.h"

#include "companion/chromium/DevToolsClient.h"

#include <QJsonArray>
#include <QPointer>
#include <memory>

namespace anchortrawler::companion::chromium {

namespace {

// The objects handed to the read live in a group of their own, let go of at once after it.
const QString kRootsGroup = QStringLiteral("anchortrawler-closed-roots");

// Every closed shadow root in the pierced tree, its own subtrees and frames' documents included.
void collectClosedRoots(const QJsonObject &node, QStringList &out) {
    for (const QJsonValue &root : node.value(QStringLiteral("shadowRoots")).toArray()) {
        const QJsonObject shadow = root.toObject();
        if (shadow.value(QStringLiteral("shadowRootType")).toString() == QLatin1String("closed"))
            out << QString::number(shadow.value(QStringLiteral("nodeId")).toInt());
        collectClosedRoots(shadow, out);
    }
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray())
        collectClosedRoots(child.toObject(), out);
    const QJsonObject content = node.value(QStringLiteral("contentDocument")).toObject();
    if (!content.isEmpty())
        collectClosedRoots(content, out);
}

} // namespace

ClosedShadowRoots::ClosedShadowRoots(DevToolsClient &client, QString session, int contextId,
                                     QString countScript, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_session(std::move(session))
    , m_contextId(contextId)
    , m_countScript(std::move(countScript)) {}

ClosedShadowRoots::~ClosedShadowRoots() {
    if (!m_client.isOpen())
        return;
    m_client.send(QStringLiteral("Runtime.releaseObjectGroup"),
                  {{QStringLiteral("objectGroup"), kRootsGroup}}, m_session, {});
    // The DOM domain keeps every node it has sent bound while it is on.
    if (m_enabled)
        m_client.send(QStringLiteral("DOM.disable"), {}, m_session, {});
}

void ClosedShadowRoots::start(Done done) {
    m_done = std::move(done);
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(QStringLiteral("DOM.enable"), {}, m_session, [self](const DevToolsReply &reply) {
        if (!self)
            return;
        if (!reply.ok())
            return self->finish({});
        self->m_enabled = true;
        // The search walks every tree of every document in the process, closed shadow trees included.
        self->search(QStringLiteral("<a>"), [self](int anchors) {
            if (self)
                self->search(QStringLiteral("<area>"), [self, anchors](int areas) {
                    if (!self)
                        return;
                    if (anchors < 0 || areas < 0)
                        return self->pierce();
                    self->m_searched = anchors + areas;
                    self->compare();
                });
        });
    });
}

void ClosedShadowRoots::search(const QString &query, std::function<void(int)> then) {
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(QStringLiteral("DOM.performSearch"),
                  {{QStringLiteral("query"), query}, {QStringLiteral("includeUserAgentShadowDOM"), false}},
                  m_session, [self, then](const DevToolsReply &reply) {
                      if (!self)
                          return;
                      if (!reply.ok())
                          return then(-1);
                      self->m_client.send(
                          QStringLiteral("DOM.discardSearchResults"),
                          {{QStringLiteral("searchId"), reply.result.value(QStringLiteral("searchId"))}},
                          self->m_session, {});
                      then(reply.result.value(QStringLiteral("resultCount")).toInt());
                  });
}

void ClosedShadowRoots::compare() {
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(QStringLiteral("Runtime.evaluate"),
                  {{QStringLiteral("expression"), m_countScript},
                   {QStringLiteral("contextId"), m_contextId},
                   {QStringLiteral("returnByValue"), true},
                   {QStringLiteral("silent"), true}},
                  m_session, [self](const DevToolsReply &reply) {
                      if (!self)
                          return;
                      const int reached = reply.ok() ? reply.result.value(QStringLiteral("result"))
                                                           .toObject()
                                                           .value(QStringLiteral("value"))
                                                           .toInt(-1)
                                                     : -1;
                      if (reached >= 0 && reached >= self->m_searched)
                          return self->finish({});
                      self->pierce();
                  });
}

void ClosedShadowRoots::pierce() {
    QPointer<ClosedShadowRoots> self(this);
    m_client.send(QStringLiteral("DOM.getDocument"),
                  {{QStringLiteral("depth"), -1}, {QStringLiteral("pierce"), true}}, m_session,
                  [self](const DevToolsReply &reply) {
                      if (!self)
                          return;
                      if (!reply.ok())
                          return self->finish({});
                      QStringList nodeIds;
                      collectClosedRoots(reply.result.value(QStringLiteral("root")).toObject(), nodeIds);
                      self->resolve(nodeIds);
                  });
}

void ClosedShadowRoots::resolve(const QStringList &nodeIds) {
    if (nodeIds.isEmpty())
        return finish({});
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
                      {{QStringLiteral("nodeId"), nodeIds[i].toInt()},
                       {QStringLiteral("executionContextId"), m_contextId},
                       {QStringLiteral("objectGroup"), kRootsGroup}},
                      m_session, [self, pending, i](const DevToolsReply &reply) {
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
                          self->finish(pending->roots);
                      });
    }
}

void ClosedShadowRoots::finish(const QStringList &roots) {
    if (m_finished)
        return;
    m_finished = true;
    const Done done = std::move(m_done);
    if (done)
        done(roots);
}

} // namespace anchortrawler::companion::chromium
