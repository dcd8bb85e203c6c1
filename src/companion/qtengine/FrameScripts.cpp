#include "companion/qtengine/FrameScripts.h"

#include "engine/PageScripts.h"
#include "pagescripts/PageScripts.h"

namespace anchortrawler::companion {

QString frameSelfReadScript(const QString &secret, const QString &requestKey) {
    return engine::scriptText(
        pagescripts::frameSelfReadScript(secret.toStdString(), requestKey.toStdString()));
}

QString frameSelfReadScriptReaching(const QString &secret, const QString &requestKey,
                                    const pagescripts::LinkReach &reach) {
    return engine::scriptText(
        pagescripts::frameSelfReadScript(secret.toStdString(), requestKey.toStdString(), reach));
}

QString frameTreeReadRequest(const QString &secret, const QString &readId, bool askOthers) {
    return engine::scriptText(
        pagescripts::frameTreeRequestScript(secret.toStdString(), readId.toStdString(), askOthers));
}

} // namespace anchortrawler::companion
