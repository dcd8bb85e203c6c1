#pragma once

#include "companion/chromium/ChromiumEngineLauncher.h"
#include "companion/qtengine/QtEngineLauncher.h"
#include "companion/run/PageEngineLauncher.h"

namespace anchortrawler::companion {

// The two engines this program links: Debian's headless shell, the default when it is installed,
// and Qt WebEngine, the window's engine, which alone reads with the persistent profile.
class LinkedEngines : public ProgramEngines {
public:
    std::string versionLines() override;
    PageEngineLauncher *launcherFor(const DumpOptions &options) override;

private:
    chromium::ChromiumEngineLauncher m_chromium;
    QtEngineLauncher m_qt;
};

} // namespace anchortrawler::companion
