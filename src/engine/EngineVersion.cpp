#include "engine/EngineVersion.h"

#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace anchortrawler::engine {

EngineVersion runningEngineVersion() {
    return {QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()),
            QString::fromLatin1(qWebEngineChromiumSecurityPatchVersion())};
}

} // namespace anchortrawler::engine
