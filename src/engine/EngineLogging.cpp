#include "engine/EngineLogging.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <QtGlobal>

namespace anchortrawler::engine {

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
}

} // namespace anchortrawler::engine
