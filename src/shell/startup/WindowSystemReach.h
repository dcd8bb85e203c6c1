#pragma once

#include <optional>
#include <string>

namespace anchortrawler::shell {

// Whether the display platform the toolkit will pick has a window system to talk to, asked before
// the program writes anything or makes its application object: without one the toolkit ends the
// process with an abort and a hint to reinstall. Returns why there is none, or nothing when there
// is one or the platform needs none (offscreen, vnc, ...).
//
// The platform is read as the toolkit reads it: QT_QPA_PLATFORM (a list separated by ';', each name
// before any ':' options), else the session's type (XDG_SESSION_TYPE) and X11 by default. X11 is
// asked through libxcb, as the toolkit's own X11 plugin connects; Wayland by a connect to the
// compositor's socket alone, which is all libwayland-client's connect does before its first
// request, so that the program does not link a library for one system call.
std::optional<std::string> whyNoWindowSystem();

} // namespace anchortrawler::shell
