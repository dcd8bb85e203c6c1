#pragma once

#include <QList>
#include <QtGlobal>

namespace anchortrawler::testsupport {

// The engine's renderer processes that the program `programPid` started: the children of its
// zygotes, which carry the zygote's command line.
QList<qint64> rendererProcesses(qint64 programPid);

} // namespace anchortrawler::testsupport
