#pragma once

namespace anchortrawler::engine {

// Chromium refuses its sandbox when the process runs as root; only then the engine is started with
// the sandbox off, and that is said once on stderr, under the name of the program that says it.
// Must run before the engine starts.
void applyChromiumSandboxRule(const char *programName = "anchortrawler");

} // namespace anchortrawler::engine
