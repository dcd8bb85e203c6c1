#pragma once

#include <cstdint>
#include <string>

namespace anchortrawler::companion {

// One cookie as a cookies.txt line holds it.
struct Cookie {
    std::string domain;             // without the "#HttpOnly_" mark; a leading dot as the file gave it
    bool includeSubdomains = false; // a domain cookie; else the host's alone
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    std::int64_t expires = 0; // seconds since the epoch; 0 for a session cookie
    std::string name;
    std::string value;
};

} // namespace anchortrawler::companion
