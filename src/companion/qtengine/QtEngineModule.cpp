#include "companion/qtengine/QtEngineModule.h"

#include "companion/qtengine/QtEngineLauncher.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

extern "C" __attribute__((visibility("default"))) const anchortrawler::companion::QtEngineModule *
anchortrawler_qt_engine_module() {
    using anchortrawler::companion::PageEngineLauncher;
    using anchortrawler::companion::QtEngineLauncher;
    static const anchortrawler::companion::QtEngineModule module{
        ANCHORTRAWLER_PRODUCT_VERSION_TEXT, qWebEngineChromiumVersion(),
        qWebEngineChromiumSecurityPatchVersion(), []() -> PageEngineLauncher & {
            static QtEngineLauncher launcher;
            return launcher;
        }};
    return &module;
}
