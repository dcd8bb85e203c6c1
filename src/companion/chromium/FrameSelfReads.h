#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;

// Has every frame of one renderer process of a page (one session) that the frame above it may not
// enter read itself, each in its own isolated world, at the bridge's request: the frames' reads of
// every frame then need no message from the frame above, so they run while the page is frozen,
// which delivers none. A frame whose read never answers (its renderer stuck in a script) keeps the
// reads from being done; the page's time ends them.
class FrameSelfReads : public QObject {
    Q_OBJECT

public:
    using Report = std::function<void(const QString &report)>;

    // `readRequest` is the expression that starts a frame's read of itself and gives its report (or
    // null where the frame above reads this one). `topFrame`, when the session's local root is the
    // page's top frame, is left out: its read is the page's own.
    FrameSelfReads(DevToolsClient &client, QString session, QString worldName, QString topFrame,
                   QObject *parent = nullptr);

    // `report` gets each report; `done` follows once every frame asked has answered.
    void start(const QString &readRequest, Report report, std::function<void()> done);

private:
    void readFrame(const QString &frameId, const std::function<void()> &frameDone);

    DevToolsClient &m_client;
    QString m_session;
    QString m_worldName;
    QString m_topFrame;
    QString m_readRequest;
    Report m_report;
};

} // namespace anchortrawler::companion::chromium
