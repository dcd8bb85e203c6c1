#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace anchortrawler::dumptests {

// A TLS server on 127.0.0.1 whose certificate is signed by itself, made for this run by the openssl
// command: no browser trusts it, so a page asked of it fails with a certificate error. The server
// is `openssl s_server`, which ends with this object.
class SelfSignedTlsServer {
public:
    SelfSignedTlsServer() = default;
    ~SelfSignedTlsServer();

    // Makes the certificate and starts the server; on failure, `error()` says why.
    bool start();
    QString error() const { return m_error; }
    QUrl url(const QString &path) const;

private:
    QTemporaryDir m_folder;
    QProcess m_server;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace anchortrawler::dumptests
