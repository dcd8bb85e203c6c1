#pragma once

#include <QString>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;

// Hands `then` the execution context of the isolated world `worldName` in the frame `frameId` of
// `session` (the world the document scripts of that name ran in: one per name and frame), or 0 when
// the protocol gives none. `then` is called even when whoever asked is gone by then, so it guards
// itself.
void frameWorld(DevToolsClient &client, const QString &session, const QString &frameId,
                const QString &worldName, std::function<void(int contextId)> then);

} // namespace anchortrawler::companion::chromium
