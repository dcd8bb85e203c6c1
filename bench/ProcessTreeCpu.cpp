#include "ProcessTreeCpu.h"

#include "ProcStat.h"
#include "ProcessTreeMemory.h"

#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>

namespace anchortrawler::bench {

namespace {

// utime and stime of /proc/<pid>/stat, in milliseconds; negative when the process is gone.
double cpuMsOf(pid_t pid) {
    std::optional<std::istringstream> fields = procStatFields(pid);
    if (!fields)
        return -1;
    std::string field;
    // Fields 3 to 13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13 && *fields >> field; ++i) {
    }
    double utime = 0;
    double stime = 0;
    if (!(*fields >> utime >> stime))
        return -1;
    return (utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

std::map<pid_t, double> treeCpuMs(pid_t root) {
    std::map<pid_t, double> times;
    auto note = [&times](pid_t pid) {
        const double ms = cpuMsOf(pid);
        if (ms >= 0)
            times[pid] = ms;
    };
    note(root);
    for (pid_t pid : descendantsOf(root))
        note(pid);
    return times;
}

double cpuMsBetween(const std::map<pid_t, double> &before, const std::map<pid_t, double> &after) {
    double used = 0;
    for (const auto &[pid, ms] : after) {
        const auto earlier = before.find(pid);
        used += earlier == before.end() ? ms : ms - earlier->second;
    }
    return used;
}

} // namespace anchortrawler::bench
