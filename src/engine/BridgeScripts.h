#pragma once

#include <QString>
#include <QWebEngineScript>

class QWebEngineProfile;

namespace anchortrawler::engine {

// Which documents of a page a bridge script runs in.
enum class ScriptReach { TopDocument, EveryDocument };

// Puts one of the bridge's own scripts into every page of `profile`, in the bridge's isolated world
// (kBridgeWorldId), where no script of the page can reach it. On the profile rather than the page:
// in Qt WebEngine 6.4 a page's scripts do not reliably reach the frames of its main renderer once
// other sites' frames have processes of their own. Gives the script back, so that the caller can
// remove it from a profile that outlives it.
QWebEngineScript insertBridgeScript(QWebEngineProfile *profile, const QString &name, const QString &source,
                                    QWebEngineScript::InjectionPoint injectionPoint, ScriptReach reach);

} // namespace anchortrawler::engine
