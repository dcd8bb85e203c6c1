/*
 * Keeps the cookies in a vector and, in a map, the index of each by its domain, path and name.
 * Nothing is ever removed, so the indexes stay valid.
 */
#include "companion/core/CookieJar.h"

namespace anchortrawler::companion {

void CookieJar::take(const std::vector<Cookie> &cookies) {
    for (const Cookie &cookie : cookies) {
        // The size is the index a new cookie is about to get. For a known key emplace changes
        // nothing and gives the old index, where the cookie is overwritten.
        const auto [place, added] =
            m_places.emplace(Key{cookie.domain, cookie.path, cookie.name}, m_cookies.size());
        if (added)
            m_cookies.push_back(cookie);
        else
            m_cookies[place->second] = cookie;
    }
}

std::vector<Cookie> CookieJar::cookies() const {
    return m_cookies;
}

} // namespace anchortrawler::companion
