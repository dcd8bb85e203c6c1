#include "shell/startup/ChromiumSandbox.h"

#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

namespace anchortrawler::shell {

void applyChromiumSandboxRule(const char *programName) {
    static bool announced = false;
    if (geteuid() != 0)
        return;
    // An explicit choice already made in the environment stands.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    if (!announced) {
        announced = true;
        std::fprintf(stderr, "%s: running as root, starting the browser engine without its sandbox\n",
                     programName);
    }
}

} // namespace anchortrawler::shell
