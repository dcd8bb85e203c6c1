#include "sandbox/SandboxRule.h"

#include "system/ProgramErrorOutput.h"

#include <atomic>
#include <string>
#include <unistd.h>

namespace anchortrawler::sandbox {

bool engineSandboxMustBeOff(const char *programName) {
    static std::atomic<bool> announced{false};
    if (geteuid() != 0)
        return false;
    if (!announced.exchange(true))
        system::writeProgramError(std::string(programName) +
                                  ": running as root, starting the browser engine without its sandbox\n");
    return true;
}

} // namespace anchortrawler::sandbox
