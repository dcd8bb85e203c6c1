#pragma once

#include <QByteArray>

class QWebEngineSettings;

namespace anchortrawler::engine {

// What both programs let the engine do; the engine of Debian 12 (Qt WebEngine 6.4, Chromium 102 with
// security fixes up to 108) gets no further fixes, so what a link harvester does not need is off.

// The Chromium switches both programs start the engine with, for what Qt WebEngine 6.4 has no
// setting for: scripts run without V8's compilers (--jitless, which also takes WebAssembly away;
// --no-expose-wasm says so beforehand, so that V8 does not print that it turned it off), WebRTC
// sends no UDP but through a proxy, and Chromium's log lines below fatal stay off the terminal.
QByteArray engineSwitches();

// Puts engineSwitches() and then `programSwitches` into QTWEBENGINE_CHROMIUM_FLAGS ahead of the
// user's own. Of a switch given twice Chromium keeps the last, so the user's win: a --js-flags of
// theirs replaces the whole of ours, and the JIT is back unless it names --jitless; a --log-level of
// theirs shows Chromium's log. Must run before the application object.
void putEngineSwitchesBeforeUsers(const QByteArray &programSwitches = {});

// The page settings every profile of both programs starts with: no window opened by a script on
// its own, no WebGL or accelerated 2D canvas, no plugins or PDF viewer, no screen capture, WebRTC on
// public interfaces only.
void hardenSettings(QWebEngineSettings &settings);

} // namespace anchortrawler::engine
