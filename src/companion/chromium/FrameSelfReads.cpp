/*
 * Finds the frames of a session that may read themselves and runs one snapshot read in each.
 * start() asks for the frame tree and sets up a shared count; readFrame() gets a frame's isolated
 * world, reads in it and reports the text. The replies come later, so each callback first checks
 * through a QPointer that this object still exists.
 */
#include "companion/chromium/FrameSelfReads.h"

#include "companion/chromium/AfterAll.h"
#include "companion/chromium/DevToolsClient.h"
#include "companion/chromium/FrameWorld.h"
#include "companion/chromium/SelfReadingFrames.h"
#include "companion/chromium/SnapshotRead.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <utility>

namespace anchortrawler::companion::chromium {

FrameSelfReads::FrameSelfReads(DevToolsClient &client, QString session, QString worldName, QString topFrame,
                               QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_session(std::move(session))
    , m_worldName(std::move(worldName))
    , m_topFrame(std::move(topFrame)) {}

void FrameSelfReads::start(const QString &readRequest, Report report, std::function<void()> done) {
    m_readRequest = readRequest;
    m_report = std::move(report);
    QPointer<FrameSelfReads> self(this);
    m_client.send(
        QStringLiteral("Page.getFrameTree"), {}, m_session, [self, done](const DevToolsReply &reply) {
            if (!self)
                return;
            QStringList frames;
            if (reply.ok())
                frames =
                    framesThatMayReadThemselves(reply.result.value(QStringLiteral("frameTree")).toObject());
            frames.removeAll(self->m_topFrame);
            // The extra one is start()'s own share, given by the call after the loop. Three frames
            // make a count of 4; no frames, or a failed reply, make it 1, so `done` still follows.
            // It also keeps the count from running out while the loop is still starting reads.
            const std::function<void()> frameDone = afterAll(static_cast<int>(frames.size()) + 1, [done] {
                if (done)
                    done();
            });
            for (const QString &frame : std::as_const(frames))
                self->readFrame(frame, frameDone);
            frameDone();
        });
}

void FrameSelfReads::readFrame(const QString &frameId, const std::function<void()> &frameDone) {
    QPointer<FrameSelfReads> self(this);
    frameWorld(m_client, m_session, frameId, m_worldName, [self, frameDone](int contextId) {
        if (!self)
            return;
        // No world to read in: the frame still counts as answered, or `done` would never come.
        if (contextId == 0)
            return frameDone();
        // A child of this object, so a read still under way goes with it.
        auto *read = new SnapshotRead(self->m_client, self->m_session, contextId, self);
        read->start(self->m_readRequest, [self, read, frameDone](const SnapshotRead::Result &snapshot) {
            read->deleteLater();
            if (!self)
                return;
            // An error or a read without text is passed over silently but still counted below.
            // Reporting comes before counting, so the last report precedes `done`.
            if (snapshot.error.isEmpty() && snapshot.hasText && self->m_report)
                self->m_report(snapshot.text);
            frameDone();
        });
    });
}

} // namespace anchortrawler::companion::chromium
