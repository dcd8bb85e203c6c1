#pragma once

#include <QJsonObject>
#include <QStringList>

namespace anchortrawler::companion::chromium {

// The frames of one session's frame tree (Page.getFrameTree's `frameTree`) that may read themselves:
// its local root and every frame of another origin than the frame above it. A frame of the same
// origin is entered by the read (and the count) of the frame above; the scripts themselves still
// ask each frame whether the frame above may enter it.
QStringList framesThatMayReadThemselves(const QJsonObject &frameTree);

} // namespace anchortrawler::companion::chromium
