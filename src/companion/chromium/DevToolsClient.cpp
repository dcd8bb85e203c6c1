#include "companion/chromium/DevToolsClient.h"

#include "companion/chromium/DevToolsCbor.h"
#include "companion/chromium/PipeTransport.h"

#include <QJsonDocument>
#include <QPointer>
#include <map>

namespace anchortrawler::companion::chromium {

DevToolsClient::DevToolsClient(std::unique_ptr<PipeTransport> transport, QObject *parent)
    : QObject(parent)
    , m_transport(std::move(transport)) {
    connect(m_transport.get(), &PipeTransport::messageReceived, this,
            [this](const QByteArray &message) { take(message); });
    connect(m_transport.get(), &PipeTransport::closed, this, [this](const QString &reason) { end(reason); });
}

DevToolsClient::~DevToolsClient() {
    // Nobody is told: whoever waited goes with the client.
    m_waiting.clear();
    m_handlers.clear();
}

bool DevToolsClient::isOpen() const {
    return m_transport->isOpen();
}

void DevToolsClient::send(const QString &method, const QJsonObject &params, ReplyHandler onReply) {
    send(method, params, QString(), std::move(onReply));
}

void DevToolsClient::send(const QString &method, const QJsonObject &params, const QString &session,
                          ReplyHandler onReply) {
    if (!isOpen()) {
        if (onReply) {
            const QString reason = m_closeReason;
            QMetaObject::invokeMethod(
                this,
                [onReply, reason] {
                    onReply(DevToolsReply{{}, reason});
                },
                Qt::QueuedConnection);
        }
        return;
    }
    const qint64 id = m_nextId++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!session.isEmpty())
        message.insert(QStringLiteral("sessionId"), session);
    if (onReply)
        m_waiting.insert(id, Waiting{session, std::move(onReply)});
    m_transport->send(m_transport->framing() == PipeTransport::Framing::CborEnvelopes
                          ? encodeCborMessage(message)
                          : QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void DevToolsClient::setEventHandler(const QString &session, EventHandler handler) {
    m_handlers.insert(session, std::move(handler));
}

void DevToolsClient::removeEventHandler(const QString &session) {
    m_handlers.remove(session);
}

std::optional<QJsonObject> DevToolsClient::decode(const QByteArray &message) const {
    if (m_transport->framing() == PipeTransport::Framing::CborEnvelopes)
        return decodeCborMessage(message);
    QJsonParseError parseError;
    const QJsonObject object = QJsonDocument::fromJson(message, &parseError).object();
    if (parseError.error != QJsonParseError::NoError)
        return std::nullopt;
    // JSON that parses but is not an object comes out as an empty one, which take() drops for
    // having neither id nor method.
    return object;
}

void DevToolsClient::take(const QByteArray &message) {
    const std::optional<QJsonObject> decoded = decode(message);
    if (!decoded)
        return;
    const QJsonObject &object = *decoded;
    const auto id = object.constFind(QStringLiteral("id"));
    if (id == object.constEnd())
        return deliverEvent(object);
    const ReplyHandler handler = m_waiting.take(id->toInteger()).onReply;
    if (!handler)
        return;
    const QJsonObject error = object.value(QStringLiteral("error")).toObject();
    if (!error.isEmpty()) {
        const QString text = error.value(QStringLiteral("message")).toString();
        handler(DevToolsReply{{}, text.isEmpty() ? QStringLiteral("the engine refused a command") : text});
    } else {
        handler(DevToolsReply{object.value(QStringLiteral("result")).toObject(), {}});
    }
}

void DevToolsClient::deliverEvent(const QJsonObject &message) {
    const QString method = message.value(QStringLiteral("method")).toString();
    if (method.isEmpty())
        return;
    const QString session = message.value(QStringLiteral("sessionId")).toString();
    const QJsonObject params = message.value(QStringLiteral("params")).toObject();
    QPointer<DevToolsClient> alive(this);
    if (const auto handler = m_handlers.constFind(session); handler != m_handlers.constEnd()) {
        // Copied: the handler may replace or remove itself.
        const EventHandler call = *handler;
        call(method, params);
        if (!alive)
            return;
    }
    // The session's own handler hears of the end first, so that the page says why it ended rather
    // than which of its commands went unanswered.
    if (method == QLatin1String("Inspector.targetCrashed")) {
        failWaiting(session, QStringLiteral("the page's renderer ended"));
    } else if (method == QLatin1String("Target.detachedFromTarget")) {
        const QString detached = params.value(QStringLiteral("sessionId")).toString();
        if (detached.isEmpty())
            return;
        m_handlers.remove(detached);
        failWaiting(detached, QStringLiteral("its target was detached"));
    }
}

bool DevToolsClient::failWaiting(const QString &session, const QString &failure) {
    // In the order they were sent, as their replies would have come.
    std::map<qint64, ReplyHandler> handlers;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (it->session == session) {
            handlers.emplace(it.key(), std::move(it->onReply));
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    QPointer<DevToolsClient> alive(this);
    for (const auto &[id, handler] : handlers) {
        handler(DevToolsReply{{}, failure});
        if (!alive)
            return false;
    }
    return true;
}

void DevToolsClient::end(const QString &reason) {
    m_closeReason = reason;
    QPointer<DevToolsClient> alive(this);
    const QHash<qint64, Waiting> waiting = std::exchange(m_waiting, {});
    const QString failure = QStringLiteral("the engine ended (%1)").arg(reason);
    for (const Waiting &command : waiting) {
        command.onReply(DevToolsReply{{}, failure});
        if (!alive)
            return;
    }
    emit closed(reason);
}

} // namespace anchortrawler::companion::chromium
