#include "companion/qtengine/DumpEnvironment.h"

#include "companion/run/DumpCommandLine.h"
#include "companion/run/DumpOptions.h"
#include "engine/ChromiumSandbox.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSwitches.h"

#include <QByteArray>
#include <QtGlobal>

namespace anchortrawler::companion {

void prepareDumpEnvironment(const DumpOptions &options) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    engine::quietEngineLogging(engine::EngineChatter::Silenced);

    // The window's switches, then the companion's own; the user's come later and win. A renderer
    // whose page has no view would be given a background process's CPU priority, which on a busy
    // machine slows each load severalfold. Each page gets a renderer of its own, as the engine
    // gives one to every page it starts itself (pages of one site are not put together), so that
    // one page's scripts cannot starve, stop or take down another, and a renderer can be ended
    // for its page alone. Lazy frames load wherever they stand, as on the headless shell, laid out
    // or not: a frame below the first screen is never scrolled to, and its links would be lost.
    // The proxy of --proxy takes every request: the engine would leave loopback addresses out of it.
    QByteArray switches("--disable-renderer-backgrounding --blink-settings=lazyLoadEnabled=false");
    if (options.proxy)
        switches += " --proxy-server=" + proxyServerSwitch(*options.proxy).toUtf8() +
                    " --proxy-bypass-list=<-loopback>";
    engine::putEngineSwitchesBeforeUsers(switches);

    engine::applyChromiumSandboxRule(kProgramName);
}

} // namespace anchortrawler::companion
