#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace anchortrawler::testsupport {

// A small HTTP/1.0-style server on 127.0.0.1 for the engine tests. It serves routes set by the test
// and, for any other path, the file of that name under tests/data/pages/. Every answer closes the
// connection. Served text may carry placeholders "{{name}}" that are replaced by the variables set.
class TestHttpServer : public QObject {
    Q_OBJECT

public:
    struct Response {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        int delayMs = 0; // the answer waits this long, for a slow network
    };

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    // Listens on 127.0.0.1 at a free port.
    bool listen();
    quint16 port() const;

    // "http://<host>:<port><path>"; another host name that resolves to 127.0.0.1 ("localhost")
    // gives another site.
    QUrl url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;
    QString origin(const QString &host = QStringLiteral("127.0.0.1")) const;

    void setRoute(const QString &path, const Response &response);
    // A route answered afresh for every request, from the request's head (request line and header
    // lines, CR LF separated).
    using Handler = std::function<Response(const QByteArray &requestHead)>;
    void setHandler(const QString &path, Handler handler);
    // The value of the request head's header `name` (without regard to case); empty when absent.
    static QByteArray headerValue(const QByteArray &requestHead, const QByteArray &name);
    void setHtmlRoute(const QString &path, const QByteArray &html);
    void setVariable(const QString &name, const QString &value);

    // How many requests have asked for the path (query excluded).
    int requestCount(const QString &path) const;
    // Every request's path with its query, in the order they came.
    QStringList requestLog() const;
    // Every request's head (request line and header lines), in the order they came.
    QList<QByteArray> requestHeads() const;

    static QString pagesDirectory();

private:
    void acceptConnections();
    void readRequest(QTcpSocket *socket);
    Response respond(const QString &path, const QByteArray &requestHead) const;
    QByteArray substitute(QByteArray body) const;

    QTcpServer *m_server = nullptr;
    QHash<QString, Response> m_routes;
    QHash<QString, Handler> m_handlers;
    QHash<QString, QString> m_variables;
    QHash<QString, int> m_requestCounts;
    QStringList m_requestLog;
    QList<QByteArray> m_requestHeads;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QSet<QTcpSocket *> m_answered;
};

} // namespace anchortrawler::testsupport
