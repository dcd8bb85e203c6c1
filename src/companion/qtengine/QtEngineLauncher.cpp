#include "companion/qtengine/QtEngineLauncher.h"

#include "companion/qtengine/DumpEnvironment.h"
#include "companion/qtengine/QtPageEngine.h"
#include "companion/run/AddressRuns.h"
#include "engine/EngineProfile.h"

#include <QApplication>
#include <QWebEngineProfile>

namespace anchortrawler::companion {

std::unique_ptr<QCoreApplication> QtEngineLauncher::createApplication(int &argc, char **argv,
                                                                      const DumpOptions &options) {
    prepareDumpEnvironment(options);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The views that lay the pages out are widgets, each a window of its own: the run ends when it
    // is done, not when the last page's view goes.
    auto application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return application;
}

std::unique_ptr<AddressRun> QtEngineLauncher::createRun(const DumpOptions &options,
                                                        const profile::ProfileClaim *claim) {
    std::unique_ptr<QWebEngineProfile> profile(claim ? engine::createEngineProfile(*claim, nullptr)
                                                     : engine::createOffTheRecordProfile(nullptr));
    return createAddressRun(options, std::make_unique<QtPageEngine>(options, std::move(profile)));
}

} // namespace anchortrawler::companion
