#include "support/TestHttpServer.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace anchortrawler::testsupport {

namespace {

// A request head larger than this is refused rather than buffered without end.
constexpr qsizetype kMaxRequestHead = 64 * 1024;

QByteArray contentTypeFor(const QString &fileName) {
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("xhtml"))
        return "application/xhtml+xml; charset=utf-8";
    if (suffix == QLatin1String("js"))
        return "text/javascript; charset=utf-8";
    if (suffix == QLatin1String("css"))
        return "text/css; charset=utf-8";
    if (suffix == QLatin1String("txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

QByteArray reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

bool isText(const QByteArray &contentType) {
    return contentType.startsWith("text/") || contentType.contains("xml") ||
           contentType.contains("javascript");
}

} // namespace

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &TestHttpServer::acceptConnections);
}

TestHttpServer::~TestHttpServer() = default;

bool TestHttpServer::listen() {
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestHttpServer::port() const {
    return m_server->serverPort();
}

QUrl TestHttpServer::url(const QString &path, const QString &host) const {
    return QUrl(origin(host) + path);
}

QString TestHttpServer::origin(const QString &host) const {
    return QStringLiteral("http://%1:%2").arg(host).arg(port());
}

void TestHttpServer::setRoute(const QString &path, const Response &response) {
    m_routes.insert(path, response);
}

void TestHttpServer::setHtmlRoute(const QString &path, const QByteArray &html) {
    Response response;
    response.body = html;
    setRoute(path, response);
}

void TestHttpServer::setVariable(const QString &name, const QString &value) {
    m_variables.insert(name, value);
}

void TestHttpServer::setHandler(const QString &path, Handler handler) {
    m_handlers.insert(path, std::move(handler));
}

QByteArray TestHttpServer::headerValue(const QByteArray &requestHead, const QByteArray &name) {
    const QByteArray wanted = name.toLower() + ':';
    for (const QByteArray &line : requestHead.split('\n')) {
        if (line.toLower().startsWith(wanted))
            return line.mid(wanted.size()).trimmed();
    }
    return {};
}

int TestHttpServer::requestCount(const QString &path) const {
    return m_requestCounts.value(path);
}

QStringList TestHttpServer::requestLog() const {
    return m_requestLog;
}

QList<QByteArray> TestHttpServer::requestHeads() const {
    return m_requestHeads;
}

QString TestHttpServer::pagesDirectory() {
    return QStringLiteral(ANCHORTRAWLER_TEST_DATA_DIR "/pages");
}

void TestHttpServer::acceptConnections() {
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            m_answered.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::readRequest(QTcpSocket *socket) {
    // One request per connection: whatever follows the first one is ignored.
    if (m_answered.contains(socket)) {
        socket->readAll();
        return;
    }
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer.size() > kMaxRequestHead)
            socket->abort();
        return;
    }
    const QByteArray requestHead = buffer.left(headEnd);
    const QList<QByteArray> requestLine = requestHead.left(requestHead.indexOf("\r\n")).split(' ');
    m_buffers.remove(socket);
    m_answered.insert(socket);
    Response response;
    if (requestLine.size() < 2) {
        response.status = 400;
        response.contentType = "text/plain";
    } else {
        QString path = QString::fromLatin1(requestLine.at(1));
        m_requestLog << path;
        m_requestHeads << requestHead;
        const qsizetype query = path.indexOf(QLatin1Char('?'));
        if (query >= 0)
            path.truncate(query);
        ++m_requestCounts[path];
        response = respond(path, requestHead);
    }
    const QByteArray body = isText(response.contentType) ? substitute(response.body) : response.body;
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonFor(response.status) + "\r\n";
    head += "Content-Type: " + response.contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Cache-Control: no-store\r\nConnection: close\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    const QByteArray message = head + "\r\n" + body;
    if (response.delayMs <= 0) {
        socket->write(message);
        socket->disconnectFromHost();
        return;
    }
    QPointer<QTcpSocket> held(socket);
    QTimer::singleShot(response.delayMs, this, [held, message] {
        if (!held)
            return;
        held->write(message);
        held->disconnectFromHost();
    });
}

TestHttpServer::Response TestHttpServer::respond(const QString &path, const QByteArray &requestHead) const {
    const auto handler = m_handlers.constFind(path);
    if (handler != m_handlers.constEnd())
        return (*handler)(requestHead);
    const auto route = m_routes.constFind(path);
    if (route != m_routes.constEnd())
        return *route;

    Response response;
    const QString relative = path.mid(1);
    // Only plain names below the fixture folder are served.
    if (!relative.isEmpty() && !relative.contains(QLatin1String("..")) &&
        !relative.contains(QLatin1Char('\\'))) {
        QFile file(pagesDirectory() + QLatin1Char('/') + relative);
        if (file.open(QIODevice::ReadOnly)) {
            response.body = file.readAll();
            response.contentType = contentTypeFor(relative);
            return response;
        }
    }
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "not found";
    return response;
}

QByteArray TestHttpServer::substitute(QByteArray body) const {
    for (auto it = m_variables.constBegin(); it != m_variables.constEnd(); ++it)
        body.replace("{{" + it.key().toUtf8() + "}}", it.value().toUtf8());
    return body;
}

} // namespace anchortrawler::testsupport
