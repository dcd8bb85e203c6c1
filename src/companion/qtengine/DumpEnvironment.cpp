#include "companion/qtengine/DumpEnvironment.h"

#include "companion/run/DumpCommandLine.h"
#include "engine/ChromiumSandbox.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSwitches.h"

#include <QByteArray>
#include <QtGlobal>

namespace anchortrawler::companion {

void prepareDumpEnvironment() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    engine::quietEngineLogging(engine::EngineChatter::Silenced);

    // The window's switches, then the companion's own; the user's come later and win. A renderer
    // whose page has no view would be given a background process's CPU priority, which on a busy
    // machine slows each load severalfold. The pages of one site share one renderer: a list of
    // addresses on one site otherwise starts a renderer process for every page, which costs more
    // than reading a page of a thousand links.
    engine::putEngineSwitchesBeforeUsers("--disable-renderer-backgrounding --process-per-site");

    engine::applyChromiumSandboxRule(kProgramName);
}

} // namespace anchortrawler::companion
