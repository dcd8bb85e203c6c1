#include "system/ErrorText.h"

#include <cstring>

namespace anchortrawler::system {

std::string describeError(int errorNumber) {
    char buffer[256];
    // The GNU variant returns the text, which need not be in `buffer`.
    return std::string(strerror_r(errorNumber, buffer, sizeof buffer));
}

} // namespace anchortrawler::system
