#pragma once

#include <QString>

namespace anchortrawler::testsupport {

// "http://127.0.0.1:<port>" of a port that was free a moment ago and that nothing listens on: a
// server that does not answer, whose connections the system refuses at once.
QString closedPortOrigin();

} // namespace anchortrawler::testsupport
