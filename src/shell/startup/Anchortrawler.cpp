#include "shell/startup/Anchortrawler.h"

#include "engine/ChromiumSandbox.h"
#include "engine/EngineLogging.h"
#include "engine/EngineProfile.h"
#include "engine/EngineSwitches.h"
#include "profile/ProfileClaim.h"
#include "shell/browser/TWebBrowser.h"
#include "shell/resources/ResourceLookup.h"
#include "shell/resources/TStyleManager.h"
#include "shell/startup/LargeBlockMapping.h"
#include "shell/startup/TApplication.h"
#include "shell/startup/WindowSystemReach.h"
#include "shell/window/Unit1.h"
#include "storage/FileReplacement.h"
#include "storage/TextEncoding.h"
#include "storage/WorkingDirectory.h"

#include <QFile>
#include <clocale>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace anchortrawler::shell {

void SaveResourceToFile(QStringView type, QStringView name, const QString &fileName) {
    const QByteArray bytes = findResource(type, name);
    try {
        storage::replaceFileWhole(
            QFile::encodeName(fileName).toStdString(),
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (...) {
        // The readme is a courtesy: a read-only file, a directory of that name, an unwritable folder
        // or a full disk never stop the program.
    }
}

int runStartup(const char *programName, const StartupOptions &options) {
    // Asked first, so that a start without a display writes nothing and ends with one line.
    if (const std::optional<std::string> missing = whyNoWindowSystem())
        throw std::runtime_error("no display to show the window on (" + *missing +
                                 "); start it in a graphical session, or under Xvfb: xvfb-run anchortrawler");
    keepEngineLargeBlocksMapped();
    // Kept so that a save can find its folder again after the folder was deleted and made anew.
    storage::rememberWorkingDirectory();
    std::setlocale(LC_ALL, "");
    // The list is saved in the user's character set, which must be read before the application
    // object switches the process to UTF-8.
    storage::userCodeset();

    // Replacing the file as a whole takes the place of deleting an earlier one first: a read-only
    // readme stays as it is, and a failed write leaves the earlier file intact.
    SaveResourceToFile(options.readmeType, options.readmeName, options.readmeFileName);

    engine::applyChromiumSandboxRule();
    engine::putEngineSwitchesBeforeUsers();
    engine::quietEngineLogging(engine::EngineChatter::WarningsShown);
    // The web engine shares its GL contexts with the widgets; it must be said before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TApplication application(programName);

    TStyleManager::TrySetStyle(u"Charcoal Dark Slate", true);

    // The browser's own data (logins, site storage, the cache) in the user's folders; one copy of
    // the program at a time has it, any other runs off the record and says so.
    const profile::ProfileClaim profileClaim(profile::ProfilePlace::forUser());
    if (!profileClaim.isClaimed())
        std::fprintf(stderr, "%s\n", profileClaim.fallbackNotice("anchortrawler").c_str());
    // Declared before the window, so it goes after the window's pages and before the application.
    const engine::OwnedEngineProfile engineProfile(engine::createEngineProfile(profileClaim, nullptr));
    browser::TWebBrowser::setProfileForNewBrowsers(engineProfile.get());

    auto mainWindow = std::make_unique<TForm1>();
    Form1 = mainWindow.get();
    mainWindow->show();
    if (options.windowShown)
        options.windowShown(*mainWindow);
    application.exec();
    const int exitStatus = mainWindow->exitStatus();
    mainWindow.reset();
    browser::TWebBrowser::setProfileForNewBrowsers(nullptr);
    return exitStatus;
}

int anchortrawlerMain(int argc, char **argv, const StartupOptions &options) {
    try {
        // The program reads no command line: neither the toolkit nor the engine gets any argument.
        return runStartup(argc > 0 && argv[0] ? argv[0] : "anchortrawler", options);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "anchortrawler: %s\n", error.what());
    } catch (...) {
        std::fputs("anchortrawler: unknown error\n", stderr);
    }
    return 1;
}

} // namespace anchortrawler::shell
