#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QTcpServer;
class QTcpSocket;

namespace anchortrawler::testsupport {

// A server on 127.0.0.1 that holds every request: the connection stays open with no answer, so the
// engine keeps loading, until the test releases the held requests with a page (later requests are
// then answered at once). For loads that are still in progress when a fault strikes or a page's own
// navigation is pending.
class HeldServer : public QObject {
    Q_OBJECT

public:
    explicit HeldServer(QObject *parent = nullptr);
    ~HeldServer() override;

    bool listen();
    QUrl url(const QString &path) const;

    // Requests that have arrived (held or answered).
    int requestCount() const { return m_requests; }

    // Answers the held requests, and every later one, with `html`.
    void release(const QByteArray &html);

private:
    void accept();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_held;
    QByteArray m_answer;
    bool m_released = false;
    int m_requests = 0;
};

} // namespace anchortrawler::testsupport
