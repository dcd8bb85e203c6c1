#pragma once

#include <QString>
#include <functional>

namespace anchortrawler::companion::chromium {

// The page scripts this bridge runs: the same texts as the Qt engine's, handed in by the program
// that links both, so that one source serves the two engines.
struct ReadScripts {
    QString pageRead;   // the full read of the top document and the frames it may enter
    QString unrendered; // takes each document's root out of rendering
    std::function<QString(const QString &secret, const QString &requestKey)> frameSelfRead;
    std::function<QString(const QString &secret, const QString &readId, bool askOthers)> frameTreeRequest;
};

} // namespace anchortrawler::companion::chromium
