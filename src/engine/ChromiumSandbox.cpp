#include "engine/ChromiumSandbox.h"

#include "sandbox/SandboxRule.h"

#include <stdlib.h>

namespace anchortrawler::engine {

void applyChromiumSandboxRule(const char *programName) {
    if (!sandbox::engineSandboxMustBeOff(programName))
        return;
    // An explicit choice already made in the environment stands.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
}

} // namespace anchortrawler::engine
