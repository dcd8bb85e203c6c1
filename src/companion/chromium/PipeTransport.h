#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace anchortrawler::companion::chromium {

// The engine's side of --remote-debugging-pipe: messages are JSON texts, each followed by one NUL.
// Both ends are non-blocking: a read takes what the pipe holds and frames it; a write goes out as
// far as the pipe takes it and the rest waits for the pipe to drain, so the event loop never waits
// on the engine. A message past the size cap, or the pipe closing, ends the transport with a reason.
class PipeTransport : public QObject {
    Q_OBJECT

public:
    // The engine caps its own messages at 100 MB; one past this is taken as a broken peer.
    static constexpr qsizetype kMaxMessageBytes = 128 * 1024 * 1024;

    // Takes both descriptors: `toEngine` is written, `fromEngine` read.
    PipeTransport(int toEngine, int fromEngine, QObject *parent = nullptr);
    ~PipeTransport() override;

    // Queues one message; it must not hold a NUL. Ignored once the transport has closed.
    void send(const QByteArray &message);
    bool isOpen() const { return m_open; }
    // Bytes queued and not yet taken by the pipe.
    qsizetype pendingBytes() const { return m_outgoing.size() - m_written; }

signals:
    void messageReceived(const QByteArray &message);
    // Emitted once: the engine closed its end, a read or write failed, or a message was too long.
    void closed(const QString &reason);

private:
    void readAvailable();
    void writeQueued();
    void close(const QString &reason);

    int m_toEngine;
    int m_fromEngine;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_incoming;
    qsizetype m_scanned = 0; // bytes of m_incoming already searched for a NUL
    QByteArray m_outgoing;
    qsizetype m_written = 0;
    bool m_open = true;
};

} // namespace anchortrawler::companion::chromium
