#include "sandbox/SandboxRule.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace anchortrawler::sandbox {

bool engineSandboxMustBeOff(const char *programName) {
    static std::atomic<bool> announced{false};
    if (geteuid() != 0)
        return false;
    if (!announced.exchange(true))
        std::fprintf(stderr, "%s: running as root, starting the browser engine without its sandbox\n",
                     programName);
    return true;
}

} // namespace anchortrawler::sandbox
