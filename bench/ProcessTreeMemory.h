#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace anchortrawler::bench {

// The processes below `root` (children, grandchildren, ...), from the parent links in /proc.
std::vector<pid_t> descendantsOf(pid_t root);

// The proportional set size of one process in KiB; 0 when it is gone or cannot be read.
std::uint64_t pssKiB(pid_t pid);

// Summed PSS of `root` and all its descendants, in KiB.
std::uint64_t treePssKiB(pid_t root, bool includeRoot);

// Summed PSS of `root` ("self") and of its descendants by their engine role (--type=: "zygote",
// "utility", ...; "renderer" for the zygote's children; "other" without one), in KiB.
std::map<std::string, std::uint64_t> treePssByRole(pid_t root);

// Samples the summed PSS of a process tree on a thread of its own, so that a busy GUI thread
// cannot hide a peak, and keeps the highest value.
class PeakTreeSampler {
public:
    PeakTreeSampler(pid_t root, bool includeRoot, int intervalMs);
    ~PeakTreeSampler();
    PeakTreeSampler(const PeakTreeSampler &) = delete;
    PeakTreeSampler &operator=(const PeakTreeSampler &) = delete;

    // Stops sampling and returns the peak in MiB.
    double stop();

private:
    void sampleOnce();

    pid_t m_root;
    bool m_includeRoot;
    int m_intervalMs;
    std::atomic<bool> m_running{true};
    std::atomic<std::uint64_t> m_peakKiB{0};
    std::thread m_thread;
};

} // namespace anchortrawler::bench
