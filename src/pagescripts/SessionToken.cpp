#include "pagescripts/SessionToken.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <sys/random.h>

namespace anchortrawler::pagescripts {

std::string randomSessionToken() {
    unsigned char bytes[16];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t read = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (read < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("the system's random source cannot be read");
        }
        got += static_cast<std::size_t>(read);
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(byte));
        token += digits;
    }
    return token;
}

} // namespace anchortrawler::pagescripts
