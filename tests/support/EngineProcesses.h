#pragma once

#include <QList>
#include <QtGlobal>

namespace anchortrawler::testsupport {

// The engine's renderer processes that the program `programPid` started: the children of its
// zygotes, which carry the zygote's command line.
QList<qint64> rendererProcesses(qint64 programPid);

// The headless shell that the program `programPid` started (its browser process), or 0.
qint64 headlessShellProcess(qint64 programPid);

// Every process below `pid`, children and their children.
QList<qint64> descendantProcesses(qint64 pid);

// The members of process group `group`, wherever their parents went.
QList<qint64> processGroupMembers(qint64 group);

// Those of `pids` that hold a TCP socket in the LISTEN state (IPv4 or IPv6).
QList<qint64> processesListeningOnTcp(const QList<qint64> &pids);

// The process has ended and waits for its parent to reap it.
bool isZombie(qint64 pid);

} // namespace anchortrawler::testsupport
