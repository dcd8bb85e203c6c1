#pragma once

#include <QString>

namespace anchortrawler::engine {

// 128 bits from the system's random source, as 32 hexadecimal digits: the secret that the program's
// isolated-world scripts write to the console, which a page's own scripts cannot guess.
QString randomSessionToken();

} // namespace anchortrawler::engine
