#include "ProcStat.h"

#include <fstream>
#include <string>

namespace anchortrawler::bench {

std::optional<std::istringstream> procStatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!std::getline(in, stat))
        return std::nullopt;
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    return std::istringstream(stat.substr(close + 1));
}

} // namespace anchortrawler::bench
