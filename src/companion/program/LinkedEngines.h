#pragma once

#include "companion/chromium/ChromiumEngineLauncher.h"
#include "companion/program/QtEngineModuleLoader.h"
#include "companion/run/PageEngineLauncher.h"

namespace anchortrawler::companion {

// The two engines this program reads with: Debian's headless shell, the default when it is
// installed, and Qt WebEngine, the window's engine, which alone reads the persistent profile: the
// headless shell reads with a copy of its cookies. Qt WebEngine comes in a module loaded only when it
// is needed.
class LinkedEngines : public ProgramEngines {
public:
    std::string versionLines() override;
    PageEngineLauncher *launcherFor(DumpOptions &options) override;

private:
    PageEngineLauncher *qtLauncher();
    // The profile's cookies into the options, for the headless shell; false after saying why not.
    bool takeProfileCookies(DumpOptions &options);

    chromium::ChromiumEngineLauncher m_chromium;
    QtEngineModuleLoader m_qt;
};

} // namespace anchortrawler::companion
