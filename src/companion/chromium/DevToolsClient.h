#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace anchortrawler::companion::chromium {

class PipeTransport;

// What a command gave: its result, or why it failed (the engine's error, or the pipe's end).
struct DevToolsReply {
    QJsonObject result;
    QString error; // empty when the command succeeded

    bool ok() const { return error.isEmpty(); }
};

// The DevTools protocol over one pipe, in the form the transport frames (JSON or CBOR): each command gets an
// id and its reply goes to the callback given with it; events go to the handler of their session (flat
// sessions: every message names the session it belongs to, the browser's own carries none). A command
// waits no longer than its session: once the session's target has crashed (after its handler heard of
// it) or the session has detached, its commands still waiting get an error reply, and a detached
// session's handler is dropped. When the pipe ends, every command still waiting gets an error reply
// and closed() is emitted.
class DevToolsClient : public QObject {
    Q_OBJECT

public:
    using ReplyHandler = std::function<void(const DevToolsReply &)>;
    using EventHandler = std::function<void(const QString &method, const QJsonObject &params)>;

    explicit DevToolsClient(std::unique_ptr<PipeTransport> transport, QObject *parent = nullptr);
    ~DevToolsClient() override;

    // `session` empty sends to the browser itself.
    void send(const QString &method, const QJsonObject &params, const QString &session, ReplyHandler onReply);
    void send(const QString &method, const QJsonObject &params = {}, ReplyHandler onReply = {});

    // One handler per session ("" for the browser's events); a later one replaces it.
    void setEventHandler(const QString &session, EventHandler handler);
    void removeEventHandler(const QString &session);

    bool isOpen() const;

signals:
    void closed(const QString &reason);

private:
    std::optional<QJsonObject> decode(const QByteArray &message) const;
    void take(const QByteArray &message);
    void deliverEvent(const QJsonObject &message);
    // Every command of `session` still waiting gets `failure`; false when that ended the client.
    bool failWaiting(const QString &session, const QString &failure);
    void end(const QString &reason);

    struct Waiting {
        QString session;
        ReplyHandler onReply;
    };

    std::unique_ptr<PipeTransport> m_transport;
    qint64 m_nextId = 1;
    QHash<qint64, Waiting> m_waiting;
    QHash<QString, EventHandler> m_handlers;
    QString m_closeReason;
};

} // namespace anchortrawler::companion::chromium
