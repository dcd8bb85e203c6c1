#pragma once

#include <stdexcept>

namespace anchortrawler::shell {

// A resource that the program file does not carry. The message names it: "Resource NAME not found".
class EResNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace anchortrawler::shell
