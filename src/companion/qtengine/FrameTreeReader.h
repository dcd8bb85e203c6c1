#pragma once

#include "companion/core/FrameTreeRead.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace anchortrawler::companion {

class FrameReportPage;

// One read of every frame of a page, each frame reading itself in its own isolated world
// (frameSelfReadScript, which the page's profile must carry). The top frame answers the request;
// the frames it may not enter answer on the console, each when its own read is done. The read ends
// when every frame has answered, or after a wait for the ones that do not.
class FrameTreeReader : public QObject {
    Q_OBJECT

public:
    FrameTreeReader(FrameReportPage *page, const QString &secret, QObject *parent = nullptr);

    // `askOthers` false reads only what the top frame may enter itself.
    void start(bool askOthers, int waitMilliseconds);

    const FrameTree &tree() const { return m_read.tree(); }
    // Why the read gave nothing (no reply, a garbled one); empty when it gave a tree.
    const QString &failure() const { return m_failure; }

signals:
    void finished();

private:
    void takeReply(const QVariant &reply);
    void takeReport(const QString &report);
    void finish();

    QPointer<FrameReportPage> m_page;
    QString m_secret;
    FrameTreeRead m_read;
    QString m_failure;
    QTimer m_wait;
    bool m_finished = false;
};

} // namespace anchortrawler::companion
