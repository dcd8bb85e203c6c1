#pragma once

#include "companion/run/PageEngineLauncher.h"

namespace anchortrawler::companion::chromium {

// Starts the companion on the headless shell: a plain core application (no Qt WebEngine is started
// at all) and the run on the shell's page engine. Never asked for the persistent profile, which is the
// window engine's.
class ChromiumEngineLauncher : public PageEngineLauncher {
public:
    std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv,
                                                        const DumpOptions &options) override;
    std::unique_ptr<AddressRun> createRun(const DumpOptions &options,
                                          const profile::ProfileClaim *claim) override;
};

} // namespace anchortrawler::companion::chromium
