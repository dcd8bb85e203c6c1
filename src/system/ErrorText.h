#pragma once

#include <string>

namespace anchortrawler::system {

// The C library's text for an errno value, as strerror gives it but safe on any thread.
std::string describeError(int errorNumber);

} // namespace anchortrawler::system
