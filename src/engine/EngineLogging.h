#pragma once

namespace anchortrawler::engine {

// How much of the engine's chatter a program's stderr may carry. Chromium's own log lines below
// fatal are kept out in both by the engine's switches (engine/EngineSwitches.h).
enum class EngineChatter {
    // A user's terminal (the window): the engine's informational report goes, Qt's warnings and
    // errors still show. Set within the process only, so programs the window starts inherit none of
    // it, and a QT_LOGGING_RULES of the user's own replaces it as a whole.
    WarningsShown,
    // Output that scripts read (the companion): the engine's and the platform's categories and the
    // page consoles go too. Set in the environment, so the engine's own processes heed it as well;
    // the user's QT_LOGGING_RULES come after it and win where they speak.
    Silenced,
};

// Keeps the engine's chatter out of stderr as `chatter` says. Must run before the application object.
void quietEngineLogging(EngineChatter chatter);

} // namespace anchortrawler::engine
