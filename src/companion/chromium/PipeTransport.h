#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace anchortrawler::companion::chromium {

// The engine's side of --remote-debugging-pipe: messages are JSON texts, each followed by one NUL,
// or (--remote-debugging-pipe=cbor) CBOR messages, each in an envelope that gives its length. Both
// ends are non-blocking: a read takes what the pipe holds and frames it; a write goes out as
// far as the pipe takes it and the rest waits for the pipe to drain, so the event loop never waits
// on the engine. A message past the size cap, or the pipe closing, ends the transport with a reason.
class PipeTransport : public QObject {
    Q_OBJECT

public:
    // The engine caps its own messages at 100 MB; one past this is taken as a broken peer.
    static constexpr qsizetype kMaxMessageBytes = 128 * 1024 * 1024;

    enum class Framing { NulTerminated, CborEnvelopes };

    // Takes both descriptors: `toEngine` is written, `fromEngine` read.
    PipeTransport(int toEngine, int fromEngine, QObject *parent = nullptr);
    PipeTransport(int toEngine, int fromEngine, Framing framing, QObject *parent = nullptr);
    ~PipeTransport() override;

    // Queues one message: a JSON text without a NUL, or a CBOR message in its envelope. Ignored once
    // the transport has closed.
    void send(const QByteArray &message);
    bool isOpen() const { return m_open; }
    Framing framing() const { return m_framing; }
    // Bytes queued and not yet taken by the pipe.
    qsizetype pendingBytes() const { return m_outgoing.size() - m_written; }

signals:
    void messageReceived(const QByteArray &message);
    // Emitted once: the engine closed its end, a read or write failed, or a message was too long.
    void closed(const QString &reason);

private:
    void readAvailable();
    // Emits every whole message m_incoming holds and drops them; false once the transport closed.
    bool takeNulTerminated();
    bool takeEnvelopes();
    void writeQueued();
    void close(const QString &reason);

    int m_toEngine;
    int m_fromEngine;
    Framing m_framing = Framing::NulTerminated;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_incoming;
    qsizetype m_scanned = 0; // bytes of m_incoming already searched for a NUL
    QByteArray m_outgoing;
    qsizetype m_written = 0;
    bool m_open = true;
};

} // namespace anchortrawler::companion::chromium
