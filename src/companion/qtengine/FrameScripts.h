#pragma once

#include "pagescripts/PageScripts.h"

#include <QString>

namespace anchortrawler::companion {

// The frames' reads of themselves (pagescripts/FrameSelfRead.js), for a read of every frame of a
// page, each in its own context: a profile script for every document. A frame that was asked
// reports on the console, behind `secret`; reports are in the frame report format of
// companion/core/FrameReport.h, led by the read's id as one field.
QString frameSelfReadScript(const QString &secret, const QString &requestKey);
// The same, each document's links taken as far as `reach` says.
QString frameSelfReadScriptReaching(const QString &secret, const QString &requestKey,
                                    const pagescripts::LinkReach &reach);

// The request that starts a read in the top frame. `askOthers` false reads only what the top frame
// may enter itself. Its reply is the top frame's report, or null when the page has no frame script
// (an engine error page).
QString frameTreeReadRequest(const QString &secret, const QString &readId, bool askOthers);

} // namespace anchortrawler::companion
