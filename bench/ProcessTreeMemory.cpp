#include "ProcessTreeMemory.h"

#include "ProcStat.h"

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace anchortrawler::bench {

namespace {

pid_t parentOf(pid_t pid) {
    std::optional<std::istringstream> fields = procStatFields(pid);
    std::string state;
    long ppid = -1;
    if (!fields || !(*fields >> state >> ppid))
        return -1;
    return static_cast<pid_t>(ppid);
}

} // namespace

std::vector<pid_t> descendantsOf(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto pid = static_cast<pid_t>(std::strtol(name.c_str(), nullptr, 10));
        children.emplace(parentOf(pid), pid);
    }
    std::vector<pid_t> found;
    std::deque<pid_t> queue{root};
    while (!queue.empty()) {
        const pid_t parent = queue.front();
        queue.pop_front();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

std::uint64_t pssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Pss:", 0) == 0)
            return std::strtoull(line.c_str() + 4, nullptr, 10);
    }
    return 0;
}

std::uint64_t treePssKiB(pid_t root, bool includeRoot) {
    std::uint64_t total = includeRoot ? pssKiB(root) : 0;
    for (const pid_t pid : descendantsOf(root))
        total += pssKiB(pid);
    return total;
}

std::map<std::string, std::uint64_t> treePssByRole(pid_t root) {
    std::map<std::string, std::uint64_t> roles;
    roles["self"] = pssKiB(root);
    for (const pid_t pid : descendantsOf(root)) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
        std::string role = "other";
        for (std::string argument; std::getline(in, argument, '\0');) {
            if (argument.rfind("--type=", 0) == 0) {
                role = argument.substr(7);
                break;
            }
        }
        // Renderers are forked from the zygote and keep its command line.
        if (role == "zygote" && parentOf(pid) != root)
            role = "renderer";
        roles[role] += pssKiB(pid);
    }
    return roles;
}

PeakTreeSampler::PeakTreeSampler(pid_t root, bool includeRoot, int intervalMs)
    : m_root(root)
    , m_includeRoot(includeRoot)
    , m_intervalMs(intervalMs) {
    m_thread = std::thread([this] {
        while (m_running.load()) {
            sampleOnce();
            std::this_thread::sleep_for(std::chrono::milliseconds(m_intervalMs));
        }
    });
}

PeakTreeSampler::~PeakTreeSampler() {
    stop();
}

void PeakTreeSampler::sampleOnce() {
    const std::uint64_t now = treePssKiB(m_root, m_includeRoot);
    std::uint64_t peak = m_peakKiB.load();
    while (now > peak && !m_peakKiB.compare_exchange_weak(peak, now)) {
    }
}

double PeakTreeSampler::stop() {
    if (m_thread.joinable()) {
        m_running.store(false);
        m_thread.join();
    }
    return static_cast<double>(m_peakKiB.load()) / 1024.0;
}

} // namespace anchortrawler::bench
