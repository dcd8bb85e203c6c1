#include "companion/chromium/SnapshotRead.h"

#include "companion/chromium/DevToolsClient.h"

#include <QJsonArray>
#include <QPointer>

namespace anchortrawler::companion::chromium {

namespace {

// Runs in the isolated world, whose Array, String and performance are its own.
QString snapshotExpression(const QString &expression) {
    return QStringLiteral("(function () { var entry = performance.getEntriesByType('navigation')[0]; "
                          "return [entry ? entry.responseStatus : 0, document.URL, (%1)]; })()")
        .arg(expression);
}

const QString kHeadFunction = QStringLiteral("function () { var text = this[2]; return [this[0], this[1], "
                                             "typeof text === 'string' ? text.length : -1]; }");
const QString kSliceFunction =
    QStringLiteral("function (start, length) { return this[2].substr(start, length); }");

QString exceptionText(const QJsonObject &result) {
    const QJsonObject details = result.value(QStringLiteral("exceptionDetails")).toObject();
    if (details.isEmpty())
        return {};
    const QString text =
        details.value(QStringLiteral("exception")).toObject().value(QStringLiteral("description")).toString();
    return text.isEmpty() ? details.value(QStringLiteral("text")).toString() : text;
}

SnapshotRead::Result failed(const QString &error) {
    SnapshotRead::Result result;
    result.error = error;
    return result;
}

} // namespace

SnapshotRead::SnapshotRead(DevToolsClient &client, QString session, int contextId, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_session(std::move(session))
    , m_contextId(contextId) {}

void SnapshotRead::start(const QString &expression, Done done) {
    m_done = std::move(done);
    QPointer<SnapshotRead> self(this);
    m_client.send(QStringLiteral("Runtime.evaluate"),
                  {{QStringLiteral("expression"), snapshotExpression(expression)},
                   {QStringLiteral("contextId"), m_contextId},
                   {QStringLiteral("returnByValue"), false},
                   {QStringLiteral("silent"), true}},
                  m_session, [self](const DevToolsReply &reply) {
                      if (!self)
                          return;
                      if (!reply.ok())
                          return self->finish(failed(reply.error));
                      const QString thrown = exceptionText(reply.result);
                      if (!thrown.isEmpty())
                          return self->finish(failed(thrown));
                      const QString objectId = reply.result.value(QStringLiteral("result"))
                                                   .toObject()
                                                   .value(QStringLiteral("objectId"))
                                                   .toString();
                      if (objectId.isEmpty())
                          return self->finish(failed(QStringLiteral("the page could not be read")));
                      self->takeHead(objectId);
                  });
}

void SnapshotRead::takeHead(const QString &objectId) {
    m_objectId = objectId;
    QPointer<SnapshotRead> self(this);
    m_client.send(QStringLiteral("Runtime.callFunctionOn"),
                  {{QStringLiteral("objectId"), objectId},
                   {QStringLiteral("functionDeclaration"), kHeadFunction},
                   {QStringLiteral("returnByValue"), true}},
                  m_session, [self](const DevToolsReply &reply) {
                      if (!self)
                          return;
                      if (!reply.ok())
                          return self->finish(failed(reply.error));
                      const QJsonArray head = reply.result.value(QStringLiteral("result"))
                                                  .toObject()
                                                  .value(QStringLiteral("value"))
                                                  .toArray();
                      if (head.size() != 3)
                          return self->finish(failed(QStringLiteral("the page could not be read")));
                      self->m_result.httpStatus = head.at(0).toInt();
                      self->m_result.documentUrl = head.at(1).toString();
                      const qint64 length = head.at(2).toInteger(-1);
                      if (length < 0)
                          return self->finish(self->m_result);
                      self->m_result.hasText = true;
                      const qint64 count = (length + kSliceLength - 1) / kSliceLength;
                      self->m_slices.assign(static_cast<std::size_t>(count), QString());
                      self->m_slicesLeft = static_cast<int>(count);
                      if (count == 0)
                          return self->finish(self->m_result);
                      // All slices are asked for at once; they come back in any order and are put in place.
                      for (qint64 i = 0; i < count; ++i) {
                          const QJsonArray arguments{QJsonObject{{QStringLiteral("value"), i * kSliceLength}},
                                                     QJsonObject{{QStringLiteral("value"), kSliceLength}}};
                          self->m_client.send(QStringLiteral("Runtime.callFunctionOn"),
                                              {{QStringLiteral("objectId"), self->m_objectId},
                                               {QStringLiteral("functionDeclaration"), kSliceFunction},
                                               {QStringLiteral("arguments"), arguments},
                                               {QStringLiteral("returnByValue"), true}},
                                              self->m_session, [self, i](const DevToolsReply &slice) {
                                                  if (!self || self->m_finished)
                                                      return;
                                                  if (!slice.ok())
                                                      return self->finish(failed(slice.error));
                                                  self->m_slices[static_cast<std::size_t>(i)] =
                                                      slice.result.value(QStringLiteral("result"))
                                                          .toObject()
                                                          .value(QStringLiteral("value"))
                                                          .toString();
                                                  if (--self->m_slicesLeft == 0) {
                                                      for (QString &part : self->m_slices)
                                                          self->m_result.text +=
                                                              std::exchange(part, QString());
                                                      self->finish(self->m_result);
                                                  }
                                              });
                      }
                  });
}

void SnapshotRead::finish(Result result) {
    if (m_finished)
        return;
    m_finished = true;
    if (!m_objectId.isEmpty())
        m_client.send(QStringLiteral("Runtime.releaseObject"), {{QStringLiteral("objectId"), m_objectId}},
                      m_session, {});
    const Done done = std::move(m_done);
    if (done)
        done(result);
}

} // namespace anchortrawler::companion::chromium
