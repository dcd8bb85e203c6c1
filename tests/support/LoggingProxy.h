#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace anchortrawler::testsupport {

// A proxy on 127.0.0.1 that logs every request it is given and answers each itself, forwarding
// nothing: an HTTP proxy's request ("GET http://host/path") or a SOCKS5 connection (its greeting, the
// host it is asked for, then the HTTP request it carries). Every answer is the same page, whose
// links and image name the request, so that a page read through it shows where its requests went.
class LoggingProxy : public QObject {
    Q_OBJECT

public:
    explicit LoggingProxy(QObject *parent = nullptr);
    ~LoggingProxy() override;

    bool listen();
    quint16 port() const;

    // "http GET http://example.org/page" for an HTTP proxy's request; "socks5 example.org:80" for
    // a SOCKS5 connection (a name, so the proxy resolved it; an IP address when the client did)
    // followed by "socks5 GET /page" for the request it carries.
    QStringList log() const;
    // The heads of the HTTP requests it was given, in order.
    QList<QByteArray> requestHeads() const;

private:
    void read(QTcpSocket *socket);
    bool readSocks(QTcpSocket *socket, QByteArray &buffer);
    void answerHttp(QTcpSocket *socket, const QByteArray &head, const QByteArray &tag);

    QTcpServer *m_server = nullptr;
    struct Connection {
        QByteArray buffer;
        int socksStage = 0; // 0 not SOCKS (yet), 1 greeted, 2 connected: HTTP follows
        bool answered = false;
    };
    QHash<QTcpSocket *, Connection> m_connections;
    QStringList m_log;
    QList<QByteArray> m_heads;
};

} // namespace anchortrawler::testsupport
