#include "companion/chromium/SnapshotRead.h"

#include "companion/chromium/DevToolsClient.h"

#include <QJsonArray>
#include <QPointer>
#include <QRandomGenerator>

namespace anchortrawler::companion::chromium {

namespace {

// Runs in the isolated world, whose Array, String and performance are its own. The snapshot is
// kept there under the read's own name for the slices after the first; the page's world cannot
// reach it. The first slice comes with the head, so a page whose text fits one slice is read in
// one round trip.
QString snapshotFunction(const QString &expression, const QString &name) {
    return QStringLiteral("function () { var entry = performance.getEntriesByType('navigation')[0]; "
                          "var text = (%1); var length = typeof text === 'string' ? text.length : -1; "
                          "if (length > %3) globalThis['%2'] = text; "
                          "return [entry ? entry.responseStatus : 0, document.URL, length, "
                          "length > 0 ? text.substr(0, %3) : '']; }")
        .arg(expression, name, QString::number(SnapshotRead::kSliceLength));
}

QString snapshotExpression(const QString &expression, const QString &name) {
    return QLatin1Char('(') + snapshotFunction(expression, name) + QStringLiteral(")()");
}

QString sliceExpression(const QString &name, qint64 start) {
    return QStringLiteral("globalThis['%1'].substr(%2, %3)")
        .arg(name, QString::number(start), QString::number(SnapshotRead::kSliceLength));
}

QString exceptionText(const QJsonObject &result) {
    const QJsonObject details = result.value(QStringLiteral("exceptionDetails")).toObject();
    if (details.isEmpty())
        return {};
    const QString text =
        details.value(QStringLiteral("exception")).toObject().value(QStringLiteral("description")).toString();
    return text.isEmpty() ? details.value(QStringLiteral("text")).toString() : text;
}

QJsonValue resultValue(const QJsonObject &result) {
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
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
    , m_contextId(contextId)
    , m_name(QStringLiteral("snapshot-%1").arg(QRandomGenerator::global()->generate64(), 0, 16)) {}

void SnapshotRead::evaluate(const QString &expression, std::function<void(const DevToolsReply &)> then) {
    m_client.send(QStringLiteral("Runtime.evaluate"),
                  {{QStringLiteral("expression"), expression},
                   {QStringLiteral("contextId"), m_contextId},
                   {QStringLiteral("returnByValue"), true},
                   {QStringLiteral("silent"), true}},
                  m_session, std::move(then));
}

void SnapshotRead::start(const QString &expression, Done done) {
    start(expression, {}, std::move(done));
}

void SnapshotRead::start(const QString &expression, const QStringList &arguments, Done done) {
    m_done = std::move(done);
    QPointer<SnapshotRead> self(this);
    auto takeReply = [self](const DevToolsReply &reply) {
        if (!self)
            return;
        if (!reply.ok())
            return self->finish(failed(reply.error));
        const QString thrown = exceptionText(reply.result);
        if (!thrown.isEmpty())
            return self->finish(failed(thrown));
        self->takeHead(resultValue(reply.result).toArray());
    };
    if (arguments.isEmpty())
        return evaluate(snapshotExpression(expression, m_name), takeReply);
    QJsonArray objects;
    for (const QString &objectId : arguments)
        objects.append(QJsonObject{{QStringLiteral("objectId"), objectId}});
    m_client.send(QStringLiteral("Runtime.callFunctionOn"),
                  {{QStringLiteral("functionDeclaration"), snapshotFunction(expression, m_name)},
                   {QStringLiteral("executionContextId"), m_contextId},
                   {QStringLiteral("arguments"), objects},
                   {QStringLiteral("returnByValue"), true},
                   {QStringLiteral("silent"), true}},
                  m_session, takeReply);
}

void SnapshotRead::takeHead(const QJsonArray &head) {
    if (head.size() != 4)
        return finish(failed(QStringLiteral("the page could not be read")));
    m_result.httpStatus = head.at(0).toInt();
    m_result.documentUrl = head.at(1).toString();
    const qint64 length = head.at(2).toInteger(-1);
    if (length < 0)
        return finish(m_result);
    m_result.hasText = true;
    const qint64 count = (length + kSliceLength - 1) / kSliceLength;
    if (count <= 1) {
        m_result.text = head.at(3).toString();
        return finish(m_result);
    }
    m_kept = true;
    m_length = length;
    m_slices.assign(static_cast<std::size_t>(count), QString());
    m_slices[0] = head.at(3).toString();
    m_slicesLeft = static_cast<int>(count - 1);
    // The other slices are asked for at once; they come back in any order and are put in place.
    QPointer<SnapshotRead> self(this);
    for (qint64 i = 1; i < count; ++i) {
        evaluate(sliceExpression(m_name, i * kSliceLength), [self, i](const DevToolsReply &slice) {
            if (!self || self->m_finished)
                return;
            if (!slice.ok())
                return self->finish(failed(slice.error));
            self->m_slices[static_cast<std::size_t>(i)] = resultValue(slice.result).toString();
            if (--self->m_slicesLeft == 0)
                self->joinSlices();
        });
    }
}

void SnapshotRead::joinSlices() {
    QString &text = m_result.text;
    text.reserve(static_cast<qsizetype>(m_length));
    for (QString &part : m_slices)
        text += std::exchange(part, QString());
    finish(m_result);
}

void SnapshotRead::finish(Result result) {
    if (m_finished)
        return;
    m_finished = true;
    if (m_kept && m_client.isOpen())
        m_client.send(QStringLiteral("Runtime.evaluate"),
                      {{QStringLiteral("expression"), QStringLiteral("delete globalThis['%1']").arg(m_name)},
                       {QStringLiteral("contextId"), m_contextId},
                       {QStringLiteral("silent"), true}},
                      m_session, {});
    const Done done = std::move(m_done);
    if (done)
        done(result);
}

} // namespace anchortrawler::companion::chromium
