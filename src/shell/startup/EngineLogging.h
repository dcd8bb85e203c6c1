#pragma once

class QByteArray;

namespace anchortrawler::shell {

// Puts `flags` into QTWEBENGINE_CHROMIUM_FLAGS ahead of the user's own, which come later and win.
void putEngineFlagsBeforeUsers(const QByteArray &flags);

// Keeps the engine's chatter out of the user's terminal: its informational report (the GL set-up,
// the switches it starts with) unless the user sets QT_LOGGING_RULES, and Chromium's own log
// lines below fatal unless the user's QTWEBENGINE_CHROMIUM_FLAGS give a --log-level of their own.
// Qt's warnings and errors still show. Must run before the application object.
void quietEngineLogging();

} // namespace anchortrawler::shell
