#pragma once

namespace anchortrawler::companion {

struct DumpOptions;

// What the process sets before the engine starts: the offscreen platform when there is no display
// at all, the engine's sandbox rule, and a stderr that carries none of the engine's own chatter
// (Qt's categories for the engine and the platform, Chromium's log below fatal, page consoles), and
// the proxy of `options`. Settings already in the environment stay in force over these.
void prepareDumpEnvironment(const DumpOptions &options);

} // namespace anchortrawler::companion
