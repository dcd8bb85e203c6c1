#pragma once

#include <string>
#include <string_view>

namespace anchortrawler::companion {

// Appends `text` as a JSON string, quotes included, in UTF-8. Quote, backslash, every control
// character (U+0000 to U+001F and U+007F), U+2028 and U+2029 and every lone surrogate are written
// as escapes, so any text, however broken, gives valid JSON that keeps it exactly.
void appendJsonString(std::string &out, std::u16string_view text);

} // namespace anchortrawler::companion
