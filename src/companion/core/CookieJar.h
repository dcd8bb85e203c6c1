#pragma once

#include "companion/core/Cookie.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace anchortrawler::companion {

// The cookies of a run's pages for --cookie-jar: each page's context gives what it held at its
// end, and a cookie of the same domain, path and name as one taken before replaces it, as a later
// Set-Cookie does in a browser.
class CookieJar {
public:
    void take(const std::vector<Cookie> &cookies);
    // In the order each was first taken.
    std::vector<Cookie> cookies() const;

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    std::map<Key, std::size_t> m_places;
    std::vector<Cookie> m_cookies;
};

} // namespace anchortrawler::companion
