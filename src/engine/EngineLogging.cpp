#include "engine/EngineLogging.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace anchortrawler::engine {

void putEngineFlagsBeforeUsers(const QByteArray &flags) {
    QByteArray all = flags;
    const QByteArray userFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!userFlags.isEmpty())
        all += ' ' + userFlags;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", all);
}

void quietEngineLogging(EngineChatter chatter) {
    switch (chatter) {
    case EngineChatter::WarningsShown:
        // The engine's report has a category of its own; its note that the sandbox is off (which the
        // program's own line says as root) comes as information without one.
        if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
            QLoggingCategory::setFilterRules(
                QStringLiteral("qt.webenginecontext.info=false\ndefault.info=false"));
        break;
    case EngineChatter::Silenced: {
        // Later rules win, so the user's own come after these.
        QByteArray rules = "qt.webenginecontext*=false;qt.webengine*.warning=false;qt.qpa*=false;js*=false";
        const QByteArray userRules = qgetenv("QT_LOGGING_RULES");
        if (!userRules.isEmpty())
            rules += ';' + userRules;
        qputenv("QT_LOGGING_RULES", rules);
        break;
    }
    }

    // Chromium's log lines are the engine's internals, and some of them are noise: a renderer that
    // asks for a GPU context while its channel is still being set up at start-up says so as an
    // error ("kTransientFailure: Failed to send GpuControl.CreateCommandBuffer") and then simply
    // asks again. Only a fatal one is shown. The user's switches come after this one and win.
    putEngineFlagsBeforeUsers("--log-level=3");
}

} // namespace anchortrawler::engine
