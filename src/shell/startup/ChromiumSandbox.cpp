#include "shell/startup/ChromiumSandbox.h"

#include <cstdio>
#include <stdlib.h>
#include <unistd.h>

namespace anchortrawler::shell {

void applyChromiumSandboxRule() {
    static bool announced = false;
    if (geteuid() != 0)
        return;
    // An explicit choice already made in the environment stands.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    if (!announced) {
        announced = true;
        std::fputs("anchortrawler: running as root, starting the browser engine without its sandbox\n",
                   stderr);
    }
}

} // namespace anchortrawler::shell
