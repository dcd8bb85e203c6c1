#pragma once

namespace anchortrawler::companion {

class PageEngineLauncher;

// What the Qt engine's module gives the program that loads it. The module is loaded only when a
// run reads with Qt WebEngine or --version names its Chromium, so that a run on the headless shell
// neither maps nor relocates the engine's libraries.
struct QtEngineModule {
    const char *programVersion; // the module is taken only from a build of the same version
    const char *chromiumVersion;
    const char *securityPatchVersion;
    PageEngineLauncher &(*launcher)();
};

inline constexpr char kQtEngineModuleFile[] = "anchortrawler-dump-qtengine.so";
inline constexpr char kQtEngineModuleEntry[] = "anchortrawler_qt_engine_module";

} // namespace anchortrawler::companion

extern "C" const anchortrawler::companion::QtEngineModule *anchortrawler_qt_engine_module();
