#pragma once

#include <stdexcept>
#include <string>

namespace anchortrawler::automation {

// Raised by every failing late-bound call: an unknown member, a failing call, a call on a null
// reference, a value that cannot be converted. Callers decide whether to catch it.
class AutomationError : public std::runtime_error {
public:
    explicit AutomationError(const std::string &message)
        : std::runtime_error(message) {}
};

} // namespace anchortrawler::automation
