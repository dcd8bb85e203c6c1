#include "engine/BridgeScripts.h"

#include "engine/PageScripts.h"

#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

namespace anchortrawler::engine {

QWebEngineScript insertBridgeScript(QWebEngineProfile *profile, const QString &name, const QString &source,
                                    QWebEngineScript::InjectionPoint injectionPoint, ScriptReach reach) {
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(injectionPoint);
    script.setWorldId(kBridgeWorldId);
    script.setRunsOnSubFrames(reach == ScriptReach::EveryDocument);
    profile->scripts()->insert(script);
    return script;
}

} // namespace anchortrawler::engine
