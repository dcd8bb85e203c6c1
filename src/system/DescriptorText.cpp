#include "system/DescriptorText.h"

#include <cerrno>
#include <unistd.h>

namespace anchortrawler::system {

std::string readToEnd(int descriptor) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return text;
    }
}

} // namespace anchortrawler::system
