#pragma once

#include <QtGlobal>

namespace anchortrawler::testsupport {

// The process catches every one of SIGTERM, SIGHUP and SIGINT (from /proc/<pid>/status): the
// program's window is watching them, and a signal now ends it through its save.
bool catchesTerminationSignals(qint64 pid);

} // namespace anchortrawler::testsupport
