#pragma once

#include <string>
#include <string_view>

namespace anchortrawler::text {

// UTF-16 to UTF-8. A lone surrogate has no UTF-8 form and becomes U+FFFD; NUL and every other
// character come through as they are. The core carries no Qt, so QString::toUtf8 is out.
void appendUtf8(std::string &out, std::u16string_view text);
std::string toUtf8(std::u16string_view text);

} // namespace anchortrawler::text
