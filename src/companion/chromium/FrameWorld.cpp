/*
 * Asks the engine for a frame's isolated world and passes on the id of its execution context.
 */
#include "companion/chromium/FrameWorld.h"

#include "companion/chromium/DevToolsClient.h"

#include <QJsonObject>
#include <utility>

namespace anchortrawler::companion::chromium {

void frameWorld(DevToolsClient &client, const QString &session, const QString &frameId,
                const QString &worldName, std::function<void(int contextId)> then) {
    client.send(QStringLiteral("Page.createIsolatedWorld"),
                {{QStringLiteral("frameId"), frameId}, {QStringLiteral("worldName"), worldName}}, session,
                [then = std::move(then)](const DevToolsReply &reply) {
                    // A failed command and a reply without a usable id both become 0, so the
                    // caller has a single value to test.
                    then(reply.ok() ? reply.result.value(QStringLiteral("executionContextId")).toInt() : 0);
                });
}

} // namespace anchortrawler::companion::chromium
