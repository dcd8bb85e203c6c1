#include "companion/qtengine/UnrenderedDocumentScript.h"

#include "engine/PageScripts.h"
#include "pagescripts/PageScripts.h"

namespace anchortrawler::companion {

QString unrenderedDocumentScript() {
    return engine::scriptText(pagescripts::unrenderedDocumentScript());
}

} // namespace anchortrawler::companion
