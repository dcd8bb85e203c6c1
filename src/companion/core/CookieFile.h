#pragma once

#include "companion/core/Cookie.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace anchortrawler::companion {

// The Netscape cookies.txt format that download managers and browser export add-ons share: one
// cookie a line, seven fields separated by tabs (domain, whether subdomains match, path, whether
// it is secure, expiry in seconds since the epoch or 0 for a session cookie, name, value); a
// domain marked "#HttpOnly_" is an HttpOnly cookie, any other line starting with '#' is a
// comment. Written by hand: the format is a line split on tabs, and no library of the system
// reads it apart from a whole browser's network stack.
struct CookieFileRead {
    std::vector<Cookie> cookies;
    int badLine = 0;     // the first malformed line's number (from 1), 0 when every line was read
    std::string problem; // what is wrong with it, never its content (a cookie's value is secret)
};

CookieFileRead readCookieText(std::string_view text);

// The file's text for `cookies`: the format's first line, then one line each. A cookie the format
// cannot hold (a tab or line break in a field, an empty domain) is left out rather than break the
// lines after it.
std::string cookieFileText(const std::vector<Cookie> &cookies);

// The domain without a leading dot: the host a host-only cookie belongs to.
std::string cookieHost(const Cookie &cookie);
// Whether the cookie has expired by `now` (seconds since the epoch); a session cookie never has.
bool cookieExpired(const Cookie &cookie, std::int64_t now);

} // namespace anchortrawler::companion
