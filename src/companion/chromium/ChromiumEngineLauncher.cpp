#include "companion/chromium/ChromiumEngineLauncher.h"

#include "companion/chromium/ChromiumPageEngine.h"
#include "companion/run/AddressRuns.h"

#include <QCoreApplication>

namespace anchortrawler::companion::chromium {

std::unique_ptr<QCoreApplication> ChromiumEngineLauncher::createApplication(int &argc, char **argv,
                                                                            const DumpOptions &) {
    return std::make_unique<QCoreApplication>(argc, argv);
}

std::unique_ptr<AddressRun> ChromiumEngineLauncher::createRun(const DumpOptions &options,
                                                              const profile::ProfileClaim *) {
    return createAddressRun(options, std::make_unique<ChromiumPageEngine>(options));
}

} // namespace anchortrawler::companion::chromium
