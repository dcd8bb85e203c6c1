#pragma once

#include <map>
#include <sys/types.h>

namespace anchortrawler::bench {

// The CPU time (user and system) that `root` and each of its descendants have used so far, in
// milliseconds, by process.
std::map<pid_t, double> treeCpuMs(pid_t root);

// The CPU time the tree used from `before` to `after`: a process that is new in `after` counts from
// zero; one that has gone by then counts nothing (its last moments are not seen). On a loaded machine
// this stays close to the work done, where the wall-clock time grows with the other processes' load.
double cpuMsBetween(const std::map<pid_t, double> &before, const std::map<pid_t, double> &after);

} // namespace anchortrawler::bench
