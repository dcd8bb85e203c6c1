#pragma once

namespace anchortrawler::sandbox {

// Chromium refuses its sandbox when the process runs as root; only then an engine is started with
// the sandbox off. The first call that finds it off says so on stderr under `programName`; later
// calls (a second engine, an engine started again) stay silent.
bool engineSandboxMustBeOff(const char *programName);

} // namespace anchortrawler::sandbox
