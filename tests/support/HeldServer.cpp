#include "support/HeldServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace anchortrawler::testsupport {

HeldServer::HeldServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HeldServer::accept);
}

HeldServer::~HeldServer() {
    for (const QPointer<QTcpSocket> &socket : m_held) {
        if (socket)
            socket->abort();
    }
}

bool HeldServer::listen() {
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl HeldServer::url(const QString &path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server->serverPort()).arg(path));
}

void HeldServer::release(const QByteArray &html) {
    m_answer = html;
    m_released = true;
    const auto held = m_held;
    m_held.clear();
    for (const QPointer<QTcpSocket> &socket : held) {
        if (socket)
            answer(socket);
    }
}

void HeldServer::accept() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void HeldServer::readRequest(QTcpSocket *socket) {
    // Only the request line and the headers count; the body of a GET is empty.
    const QByteArray buffered = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", buffered);
    if (!buffered.contains("\r\n\r\n") || socket->property("counted").toBool())
        return;
    socket->setProperty("counted", true);
    ++m_requests;
    if (m_released)
        answer(socket);
    else
        m_held << QPointer<QTcpSocket>(socket);
}

void HeldServer::answer(QTcpSocket *socket) {
    QByteArray response = "HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
    response += QByteArray::number(m_answer.size()) + "\r\nConnection: close\r\n\r\n" + m_answer;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace anchortrawler::testsupport
