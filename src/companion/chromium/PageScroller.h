#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;
class NetworkActivity;

// Scrolls a laid-out page to its end again and again, for lists that load more as they are
// scrolled: each round scrolls from the bridge's isolated world, waits until the network has been
// quiet a while (or a round's longest wait has passed) and counts the links a read can reach. It
// ends once the count has not grown for two rounds or after the rounds it was given; stop() ends
// it at once (the page's time is up), with what the page holds by then.
class PageScroller : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void()>;

    PageScroller(DevToolsClient &client, QString session, int contextId, QString countScript, int rounds,
                 const NetworkActivity &network, QObject *parent = nullptr);

    void start(Done done);
    void stop();

private:
    void count(std::function<void(int)> then);
    void scroll();
    void waitForQuiet();
    void roundEnded(int links);
    void finish();

    DevToolsClient &m_client;
    QString m_session;
    int m_contextId;
    QString m_countScript;
    int m_rounds;
    const NetworkActivity &m_network;
    Done m_done;
    QTimer m_poll;
    qint64 m_waited = 0;
    int m_round = 0;
    int m_links = -1;
    int m_stillRounds = 0;
    bool m_finished = false;
};

} // namespace anchortrawler::companion::chromium
