#pragma once

#include <string>

namespace anchortrawler::pagescripts {

// 128 bits from the system's random source, as 32 lower-case hexadecimal digits: the secret that the
// programs' isolated-world scripts write to the console, which a page's own scripts cannot guess.
std::string randomSessionToken();

} // namespace anchortrawler::pagescripts
