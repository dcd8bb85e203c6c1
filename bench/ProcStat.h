#pragma once

#include <optional>
#include <sstream>
#include <sys/types.h>

namespace anchortrawler::bench {

// The fields of /proc/<pid>/stat after the command name, from the state (field 3) on; nothing when
// the process is gone. The name sits in parentheses and may hold spaces and parentheses itself, so
// the fields start after the last ')'.
std::optional<std::istringstream> procStatFields(pid_t pid);

} // namespace anchortrawler::bench
