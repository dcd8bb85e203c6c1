#pragma once

#include "companion/run/PageEngineLauncher.h"

namespace anchortrawler::companion {

// Starts Qt WebEngine for the companion: the quiet environment without a display, a GUI
// application (the engine needs one, though no page is shown), and a run whose pages are read on
// the claimed persistent profile or off the record.
class QtEngineLauncher : public PageEngineLauncher {
public:
    std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv,
                                                        const DumpOptions &options) override;
    std::unique_ptr<AddressRun> createRun(const DumpOptions &options,
                                          const profile::ProfileClaim *claim) override;
};

} // namespace anchortrawler::companion
