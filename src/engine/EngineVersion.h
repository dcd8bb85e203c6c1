#pragma once

#include <QString>

namespace anchortrawler::engine {

// The engine the program runs on, as the engine's library says at run time: a program built on a
// system with a newer Qt WebEngine says that one.
struct EngineVersion {
    QString qtWebEngine;   // "6.4.2"
    QString chromium;      // the Chromium it is built from, "102.0.5005.177"
    QString securityPatch; // the Chromium release whose security fixes it carries, "108.0.5359.94"
};

EngineVersion runningEngineVersion();

} // namespace anchortrawler::engine
