#pragma once

namespace anchortrawler::shell {

// Keeps the engine's chatter out of the user's terminal: its informational report (the GL set-up,
// the switches it starts with) unless the user sets QT_LOGGING_RULES, and Chromium's own log
// lines below fatal unless the user's QTWEBENGINE_CHROMIUM_FLAGS give a --log-level of their own.
// Qt's warnings and errors still show. Must run before the application object.
void quietEngineLogging();

} // namespace anchortrawler::shell
