#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace anchortrawler::system {

// The memory a process holds in RAM now (its resident set, as /proc/PID/statm counts it: shared
// library pages included), or nothing when the process is gone or /proc cannot say. Cheap enough to
// ask several times a second: statm is one short line the kernel keeps counted.
std::optional<std::uint64_t> residentBytes(pid_t pid);

// The live processes of process group `group`, read from /proc, in no particular order.
std::vector<pid_t> processGroupMembers(pid_t group);

// Whether the process runs: it is neither gone nor a zombie (ended, not yet waited for by its
// parent, as a killed renderer is until its zygote reaps it).
bool processIsRunning(pid_t pid);

} // namespace anchortrawler::system
