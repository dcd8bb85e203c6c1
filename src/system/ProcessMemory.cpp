#include "system/ProcessMemory.h"

#include "system/DescriptorText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace anchortrawler::system {

namespace {

// Reads a small /proc file whole; empty when it cannot.
std::string readProcFile(const std::string &path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    std::string text = readToEnd(descriptor);
    ::close(descriptor);
    return text;
}

struct ProcessStat {
    char state = 0;
    long parent = 0;
    long processGroup = 0;
};

std::optional<ProcessStat> readProcessStat(const std::string &pid) {
    // "pid (comm) state ppid pgrp ...": the name may hold spaces and parentheses, so the fields are
    // counted from its last closing parenthesis.
    const std::string stat = readProcFile("/proc/" + pid + "/stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    ProcessStat fields;
    if (std::sscanf(stat.c_str() + nameEnd + 1, " %c %ld %ld", &fields.state, &fields.parent,
                    &fields.processGroup) != 3)
        return std::nullopt;
    return fields;
}

// Ended: a zombie, or dead (X) in the moment before it goes.
bool hasEnded(const ProcessStat &stat) {
    return stat.state == 'Z' || stat.state == 'X' || stat.state == 'x';
}

} // namespace

std::optional<std::uint64_t> residentBytes(pid_t pid) {
    // "size resident shared text lib data dt", in pages.
    const std::string text = readProcFile("/proc/" + std::to_string(pid) + "/statm");
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (std::sscanf(text.c_str(), "%llu %llu", &size, &resident) != 2)
        return std::nullopt;
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(pageSize > 0 ? pageSize : 4096);
}

std::vector<pid_t> processGroupMembers(pid_t group) {
    std::vector<pid_t> members;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return members;
    while (const dirent *entry = ::readdir(proc)) {
        char *end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        const std::optional<ProcessStat> stat = readProcessStat(entry->d_name);
        if (stat && stat->processGroup == group && !hasEnded(*stat))
            members.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return members;
}

bool processIsRunning(pid_t pid) {
    if (pid <= 0)
        return false;
    const std::optional<ProcessStat> stat = readProcessStat(std::to_string(pid));
    return stat && !hasEnded(*stat);
}

} // namespace anchortrawler::system
