#pragma once

#include <QString>
#include <functional>

namespace anchortrawler::companion::chromium {

class DevToolsClient;

// Runs `expression`, a script that counts something, in the world `contextId` of `session` and
// hands its number to `then`: -1 when the evaluation failed or gave no integer. `then` is called
// even when whoever asked is gone by then, so it guards itself.
void countInWorld(DevToolsClient &client, const QString &session, int contextId, const QString &expression,
                  std::function<void(int)> then);

} // namespace anchortrawler::companion::chromium
