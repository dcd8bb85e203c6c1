/*
 * Makes a one-day certificate with the openssl command and serves it with a second openssl process
 * on a port of 127.0.0.1. start() blocks through each step in turn and returns true only once a
 * TCP connection has succeeded. url() is of use only after that, because start() picks the port.
 */
#include "SelfSignedTlsServer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace anchortrawler::dumptests {

namespace {

constexpr int kCommandTimeoutMs = 60000;
constexpr int kListenTimeoutMs = 20000;

// Listening without a port number makes the system choose one. The probe closes on return, which
// frees the port for openssl; 0 means failure.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

} // namespace

SelfSignedTlsServer::~SelfSignedTlsServer() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        // The wait ends the server before m_folder, which holds its key and certificate, is
        // deleted.
        m_server.waitForFinished(kCommandTimeoutMs);
    }
}

bool SelfSignedTlsServer::start() {
    if (!m_folder.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString key = m_folder.filePath(QStringLiteral("key.pem"));
    const QString certificate = m_folder.filePath(QStringLiteral("certificate.pem"));
    QProcess make;
    // openssl writes its errors to stderr; merging the channels brings them into readAll() for the
    // message.
    make.setProcessChannelMode(QProcess::MergedChannels);
    make.start(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificate});
    // The first condition also covers an openssl that could not be started at all.
    if (!make.waitForFinished(kCommandTimeoutMs) || make.exitStatus() != QProcess::NormalExit ||
        make.exitCode() != 0) {
        m_error = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(make.readAll());
        return false;
    }

    m_port = freePort();
    if (m_port == 0) {
        m_error = QStringLiteral("no free port");
        return false;
    }
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.start(QStringLiteral("openssl"),
                   {QStringLiteral("s_server"), QStringLiteral("-quiet"), QStringLiteral("-www"),
                    QStringLiteral("-accept"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                    QStringLiteral("-key"), key, QStringLiteral("-cert"), certificate});
    if (!m_server.waitForStarted(kCommandTimeoutMs)) {
        m_error = QStringLiteral("openssl s_server did not start");
        return false;
    }
    // Listening once a connection is taken.
    const QDeadlineTimer deadline(kListenTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_server.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("openssl s_server ended: ") + QString::fromLocal8Bit(m_server.readAll());
            return false;
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(1000))
            return true;
        // A refused connection fails at once, so this is the pause between tries. It also lets
        // QProcess notice the server's exit, as no event loop runs here.
        m_server.waitForReadyRead(100);
    }
    m_error = QStringLiteral("openssl s_server does not listen on port %1").arg(m_port);
    return false;
}

QUrl SelfSignedTlsServer::url(const QString &path) const {
    // The path goes in last, so an escape such as %20 in it is not taken for a placeholder.
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path));
}

} // namespace anchortrawler::dumptests
