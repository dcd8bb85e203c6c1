#include "companion/program/QtEngineModuleLoader.h"

#include "companion/qtengine/QtEngineModule.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstring>
#include <dlfcn.h>

namespace anchortrawler::companion {

namespace {

QStringList candidatePaths() {
    const QString programFolder =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    const QString file = QLatin1String(kQtEngineModuleFile);
    return {
        programFolder + QLatin1Char('/') + file,
        QDir::cleanPath(programFolder + QStringLiteral("/" ANCHORTRAWLER_MODULE_DIR_FROM_BINDIR "/") + file)};
}

} // namespace

const QtEngineModule *QtEngineModuleLoader::module() {
    if (m_tried)
        return m_module;
    m_tried = true;
    QStringList tried;
    for (const QString &path : candidatePaths()) {
        if (!QFileInfo::exists(path)) {
            tried << path;
            continue;
        }
        // Kept for the life of the process: the engine's threads run its code until the end.
        void *handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            m_why = QString::fromLocal8Bit(::dlerror());
            return nullptr;
        }
        using Entry = const QtEngineModule *(*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle, kQtEngineModuleEntry));
        const QtEngineModule *module = entry ? entry() : nullptr;
        if (!module || std::strcmp(module->programVersion, ANCHORTRAWLER_PRODUCT_VERSION_TEXT) != 0) {
            m_why = QStringLiteral("%1 is not this program's module").arg(path);
            return nullptr;
        }
        m_module = module;
        return m_module;
    }
    m_why = QStringLiteral("no %1 (looked for %2)")
                .arg(QLatin1String(kQtEngineModuleFile), tried.join(QStringLiteral(", ")));
    return nullptr;
}

} // namespace anchortrawler::companion
