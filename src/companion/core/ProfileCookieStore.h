#pragma once

#include "companion/core/Cookie.h"

#include <string>
#include <vector>

namespace anchortrawler::companion {

// The lasting cookies of a Chromium profile's store (its "Cookies" SQLite database), read without
// the engine that keeps it: the headless shell reads with a copy of the window's. The store is
// opened read-only and never written. Qt WebEngine keeps the values unencrypted; a cookie whose value
// the store keeps encrypted only (a profile of another Chromium) is left out and counted.
struct ProfileCookieRead {
    std::vector<Cookie> cookies;
    int encryptedLeftOut = 0;
    std::string problem; // empty when read; a store that does not exist yet holds no cookie
};

ProfileCookieRead readProfileCookieStore(const std::string &databasePath);

} // namespace anchortrawler::companion
