#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;

// Finds the closed shadow roots of the documents in a page's process, which no script can reach,
// and hands each over as an object of the bridge's isolated world, for the read to enter. A whole
// pierced document costs seconds on a big page, so it is fetched only when the protocol's search
// counts more links than the isolated world reaches: a page without closed shadow trees that hold
// links pays for two searches and a count. A read that cannot tell goes without closed roots.
class ClosedShadowRoots : public QObject {
    Q_OBJECT

public:
    // The roots' object ids in the isolated world; empty when there are none or they could not be had.
    using Done = std::function<void(const QStringList &roots)>;

    ClosedShadowRoots(DevToolsClient &client, QString session, int contextId, QString countScript,
                      QObject *parent = nullptr);
    ~ClosedShadowRoots() override;

    void start(Done done);

private:
    void search(const QString &query, std::function<void(int)> then);
    void compare();
    void pierce();
    void resolve(const QStringList &nodeIds);
    void finish(const QStringList &roots);

    DevToolsClient &m_client;
    QString m_session;
    int m_contextId;
    QString m_countScript;
    Done m_done;
    int m_searched = 0;
    bool m_enabled = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion::chromium
