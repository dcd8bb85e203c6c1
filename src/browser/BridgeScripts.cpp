#include "browser/BridgeScripts.h"

#include "browser/PageScripts.h"

#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

namespace anchortrawler::browser {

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

} // namespace anchortrawler::browser
