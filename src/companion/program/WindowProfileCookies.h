#pragma once

#include "companion/core/Cookie.h"

#include <QString>
#include <optional>
#include <vector>

namespace anchortrawler::companion {

// The lasting cookies of the window's persistent profile, for a run on the headless shell with
// --profile: read from the profile's store while this process holds the profile's lock (so refused
// while a window holds it, and no window writes the store meanwhile), then the lock is let go. The
// run reads with the copy: a window started meanwhile finds the profile free, and the pages'
// cookies never reach it.
struct WindowProfileCookies {
    std::optional<std::vector<Cookie>> cookies;
    QString problem; // without cookies: why, one line
    QString notice;  // with them: what was left out, if anything
};

WindowProfileCookies readWindowProfileCookies();

} // namespace anchortrawler::companion
