#include "companion/chromium/PipeTransport.h"

#include "companion/chromium/DevToolsCbor.h"
#include "system/ErrorText.h"

#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace anchortrawler::companion::chromium {

namespace {

constexpr qsizetype kReadChunk = 1 << 20;

void makeNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

} // namespace

PipeTransport::PipeTransport(int toEngine, int fromEngine, QObject *parent)
    : PipeTransport(toEngine, fromEngine, Framing::NulTerminated, parent) {}

PipeTransport::PipeTransport(int toEngine, int fromEngine, Framing framing, QObject *parent)
    : QObject(parent)
    , m_toEngine(toEngine)
    , m_fromEngine(fromEngine)
    , m_framing(framing) {
    makeNonBlocking(m_toEngine);
    makeNonBlocking(m_fromEngine);
    m_readNotifier = new QSocketNotifier(m_fromEngine, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    m_writeNotifier = new QSocketNotifier(m_toEngine, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { writeQueued(); });
}

PipeTransport::~PipeTransport() {
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    ::close(m_toEngine);
    ::close(m_fromEngine);
}

void PipeTransport::send(const QByteArray &message) {
    if (!m_open)
        return;
    if (m_written > 0 && m_written == m_outgoing.size()) {
        m_outgoing.clear();
        m_written = 0;
    }
    m_outgoing.append(message);
    if (m_framing == Framing::NulTerminated)
        m_outgoing.append('\0');
    if (!m_writeNotifier->isEnabled())
        writeQueued();
}

void PipeTransport::writeQueued() {
    while (m_open && m_written < m_outgoing.size()) {
        const ssize_t put = ::write(m_toEngine, m_outgoing.constData() + m_written,
                                    static_cast<std::size_t>(m_outgoing.size() - m_written));
        if (put > 0) {
            m_written += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        close(QStringLiteral("the engine's pipe closed (%1)")
                  .arg(QString::fromLocal8Bit(system::describeError(errno).c_str())));
        return;
    }
    m_writeNotifier->setEnabled(false);
    m_outgoing.clear();
    m_written = 0;
}

void PipeTransport::readAvailable() {
    // A receiver may end the transport (and the owner destroy it) from inside messageReceived.
    QPointer<PipeTransport> alive(this);
    for (;;) {
        const qsizetype before = m_incoming.size();
        m_incoming.resize(before + kReadChunk);
        const ssize_t got = ::read(m_fromEngine, m_incoming.data() + before, kReadChunk);
        m_incoming.resize(before + std::max<ssize_t>(got, 0));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            close(got == 0 ? QStringLiteral("the engine closed its pipe")
                           : QStringLiteral("the engine's pipe failed (%1)")
                                 .arg(QString::fromLocal8Bit(system::describeError(errno).c_str())));
            return;
        }
        if (!(m_framing == Framing::NulTerminated ? takeNulTerminated() : takeEnvelopes()) || !alive)
            return;
        if (m_incoming.size() > kMaxMessageBytes) {
            close(QStringLiteral("the engine sent a message of more than %1 MB").arg(kMaxMessageBytes >> 20));
            return;
        }
    }
}

bool PipeTransport::takeNulTerminated() {
    QPointer<PipeTransport> alive(this);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_incoming.indexOf('\0', std::max(start, m_scanned));
        if (end < 0)
            break;
        const QByteArray message = m_incoming.mid(start, end - start);
        start = end + 1;
        m_scanned = start;
        emit messageReceived(message);
        if (!alive || !m_open)
            return false;
    }
    m_incoming.remove(0, start);
    m_scanned = m_incoming.size();
    return true;
}

bool PipeTransport::takeEnvelopes() {
    QPointer<PipeTransport> alive(this);
    qsizetype start = 0;
    for (;;) {
        const qint64 length = cborMessageLength(m_incoming.constData() + start, m_incoming.size() - start);
        if (length < 0) {
            close(QStringLiteral("the engine sent a message that is not in an envelope"));
            return false;
        }
        if (length > kMaxMessageBytes) {
            close(QStringLiteral("the engine sent a message of more than %1 MB").arg(kMaxMessageBytes >> 20));
            return false;
        }
        if (length == 0 || m_incoming.size() - start < length)
            break;
        const QByteArray message = m_incoming.mid(start, static_cast<qsizetype>(length));
        start += static_cast<qsizetype>(length);
        emit messageReceived(message);
        if (!alive || !m_open)
            return false;
    }
    m_incoming.remove(0, start);
    return true;
}

void PipeTransport::close(const QString &reason) {
    if (!m_open)
        return;
    m_open = false;
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_outgoing.clear();
    m_written = 0;
    emit closed(reason);
}

} // namespace anchortrawler::companion::chromium
