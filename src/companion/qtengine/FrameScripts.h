#pragma once

#include <QString>

namespace anchortrawler::companion {

// For a read of every frame of a page, each in its own context. The engine of this version runs a
// page's scripts in its top frame only, but a profile script runs in every frame's isolated world:
// this one gives each frame a read of itself. A frame finds its own place in the tree by climbing
// its parents (a window of another origin may still be counted and indexed), reads its document
// and every frame below it that it may enter in one go, and asks each frame it may not enter, by a
// message, to read itself the same way. A frame that was asked reports on the console, behind
// `secret`, which only the isolated worlds know; the top frame's read is the reply to the request.
// Reports are in the frame report format of companion/core/FrameReport.h, led by the read's id as one field.
QString frameSelfReadScript(const QString &secret, const QString &requestKey);

// The request that starts a read in the top frame. `askOthers` false reads only what the top frame
// may enter itself. Its reply is the top frame's report, or null when the page has no frame script
// (an engine error page).
QString frameTreeReadRequest(const QString &secret, const QString &readId, bool askOthers);

} // namespace anchortrawler::companion
