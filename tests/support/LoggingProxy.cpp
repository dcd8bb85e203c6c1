/*
 * Plays both the proxy and the site behind it on a loopback port. Bytes arrive in pieces of any
 * size, so each socket has an entry in m_connections that keeps its buffer and stage between
 * readyRead signals. read() takes the SOCKS5 exchange off the front of the buffer through
 * readSocks(), if there is one, and waits for a complete HTTP head. answerHttp() then logs it,
 * sends the page and closes the connection.
 */
#include "support/LoggingProxy.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

namespace anchortrawler::testsupport {

namespace {

constexpr qsizetype kLargestHead = 64 * 1024;
constexpr char kSocksVersion = 5;

} // namespace

LoggingProxy::LoggingProxy(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            m_connections.insert(socket, {});
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_connections.remove(socket);
                // The socket is still emitting this signal, so it may only be deleted once control
                // is back in the event loop.
                socket->deleteLater();
            });
        }
    });
}

LoggingProxy::~LoggingProxy() = default;

bool LoggingProxy::listen() {
    // Without a port number the system picks a free one, which port() reports from then on.
    return m_server->listen(QHostAddress::LocalHost);
}

quint16 LoggingProxy::port() const {
    return m_server->serverPort();
}

QStringList LoggingProxy::log() const {
    return m_log;
}

QList<QByteArray> LoggingProxy::requestHeads() const {
    return m_heads;
}

void LoggingProxy::read(QTcpSocket *socket) {
    // readSocks() works on this same entry, so the stage it sets is seen here after it returns.
    Connection &connection = m_connections[socket];
    connection.buffer += socket->readAll();
    if (connection.answered)
        return;
    // The first byte tells the protocols apart, as an HTTP method starts with a letter. At stage 1
    // the greeting has left the buffer, so the stage decides instead.
    if (connection.socksStage < 2 &&
        (connection.socksStage > 0 || connection.buffer.startsWith(kSocksVersion))) {
        if (!readSocks(socket, connection.buffer))
            return;
    }
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // abort() emits disconnected, whose handler removes this entry, so `connection` must not
        // be used after it.
        if (connection.buffer.size() > kLargestHead)
            socket->abort();
        return;
    }
    connection.answered = true;
    answerHttp(socket, connection.buffer.left(headEnd), connection.socksStage == 2 ? "socks5" : "http");
}

// The SOCKS5 greeting (no authentication) and the CONNECT request; true once HTTP follows.
bool LoggingProxy::readSocks(QTcpSocket *socket, QByteArray &buffer) {
    Connection &connection = m_connections[socket];
    if (connection.socksStage == 0) {
        // The greeting is the version, a count and that many method bytes: 05 01 00 is complete at
        // 3 bytes. The cast keeps counts above 127 from turning negative where char is signed.
        if (buffer.size() < 2 || buffer.size() < 2 + static_cast<unsigned char>(buffer.at(1)))
            return false;
        buffer.remove(0, 2 + static_cast<unsigned char>(buffer.at(1)));
        // The explicit length is needed because the reply contains a NUL.
        socket->write(QByteArray("\x05\x00", 2));
        connection.socksStage = 1;
    }
    // VER CMD RSV ATYP ADDR PORT
    if (buffer.size() < 5)
        return false;
    const char type = buffer.at(3);
    QString host;
    qsizetype addressEnd = 0;
    if (type == 1) {
        addressEnd = 4 + 4;
        if (buffer.size() < addressEnd + 2)
            return false;
        host = QHostAddress(qFromBigEndian<quint32>(buffer.constData() + 4)).toString();
    } else if (type == 3) {
        // For "example.org" the length is 11, so addressEnd is 16, the port takes bytes 16 and 17,
        // and the request is 18 bytes long.
        const int length = static_cast<unsigned char>(buffer.at(4));
        addressEnd = 5 + length;
        if (buffer.size() < addressEnd + 2)
            return false;
        host = QString::fromLatin1(buffer.mid(5, length));
    } else if (type == 4) {
        addressEnd = 4 + 16;
        if (buffer.size() < addressEnd + 2)
            return false;
        host = QHostAddress(reinterpret_cast<const quint8 *>(buffer.constData() + 4)).toString();
    } else {
        socket->abort();
        return false;
    }
    const int port = qFromBigEndian<quint16>(buffer.constData() + addressEnd);
    m_log << QStringLiteral("socks5 %1:%2").arg(host).arg(port);
    // HTTP bytes that came along with the request stay in the buffer for read().
    buffer.remove(0, addressEnd + 2);
    socket->write(QByteArray("\x05\x00\x00\x01\x7f\x00\x00\x01\x00\x50", 10));
    connection.socksStage = 2;
    return true;
}

void LoggingProxy::answerHttp(QTcpSocket *socket, const QByteArray &head, const QByteArray &tag) {
    m_heads << head;
    const QByteArray requestLine = head.left(head.indexOf("\r\n"));
    m_log << QString::fromLatin1(tag + ' ' + requestLine.left(requestLine.lastIndexOf(' ')));
    const QByteArray body = "<!DOCTYPE html><html><body><a href=\"/through-the-proxy\">proxied</a>"
                            "<img src=\"/proxied-image.png\"></body></html>";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

} // namespace anchortrawler::testsupport
