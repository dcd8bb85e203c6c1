#include "engine/EngineSwitches.h"

#include <QByteArray>
#include <QWebEngineSettings>
#include <QtGlobal>

namespace anchortrawler::engine {

QByteArray engineSwitches() {
    // Qt WebEngine reads quotes in QTWEBENGINE_CHROMIUM_FLAGS: V8 gets both of its flags as one value.
    // Chromium's log lines are the engine's internals, and some of them are noise: a renderer that
    // asks for a GPU context while its channel is still being set up at start-up (Qt WebEngine 6.4)
    // says so as an error
    // ("kTransientFailure: Failed to send GpuControl.CreateCommandBuffer") and then simply asks again.
    return QByteArrayLiteral("--js-flags=\"--jitless --no-expose-wasm\" "
                             "--force-webrtc-ip-handling-policy=disable_non_proxied_udp "
                             "--log-level=3");
}

void putEngineSwitchesBeforeUsers(const QByteArray &programSwitches) {
    QByteArray all = engineSwitches();
    if (!programSwitches.isEmpty())
        all += ' ' + programSwitches;
    const QByteArray userSwitches = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!userSwitches.isEmpty())
        all += ' ' + userSwitches;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", all);
}

void hardenSettings(QWebEngineSettings &settings) {
    // A window asked for by a script without the user's click is refused in the renderer; one the
    // user asked for still comes (SilentWebPage loads it in place).
    settings.setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings.setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings.setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    settings.setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings.setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings.setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings.setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
}

} // namespace anchortrawler::engine
