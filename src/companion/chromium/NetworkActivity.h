#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QSet>
#include <QString>

namespace anchortrawler::companion::chromium {

// What a page's requests are doing, from the Network domain's events of its sessions: how many are
// under way and how long the network has been quiet.
class NetworkActivity {
public:
    NetworkActivity();

    // Takes a session's event; any but the Network domain's requests are ignored.
    void take(const QString &session, const QString &method, const QJsonObject &params);

    // Milliseconds since a request last started or ended; 0 while one is under way.
    qint64 quietFor() const;

private:
    QSet<QString> m_inFlight; // session and request id
    QElapsedTimer m_sinceChange;
};

} // namespace anchortrawler::companion::chromium
