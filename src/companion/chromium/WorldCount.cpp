#include "companion/chromium/WorldCount.h"

#include "companion/chromium/DevToolsClient.h"

#include <QJsonObject>
#include <utility>

namespace anchortrawler::companion::chromium {

void countInWorld(DevToolsClient &client, const QString &session, int contextId, const QString &expression,
                  std::function<void(int)> then) {
    client.send(QStringLiteral("Runtime.evaluate"),
                {{QStringLiteral("expression"), expression},
                 {QStringLiteral("contextId"), contextId},
                 {QStringLiteral("returnByValue"), true},
                 {QStringLiteral("silent"), true}},
                session, [then = std::move(then)](const DevToolsReply &reply) {
                    then(reply.ok() ? reply.result.value(QStringLiteral("result"))
                                          .toObject()
                                          .value(QStringLiteral("value"))
                                          .toInt(-1)
                                    : -1);
                });
}

} // namespace anchortrawler::companion::chromium
