#pragma once

#include <string>

namespace anchortrawler::system {

// Everything `descriptor` gives until its end (or an error other than an interrupted read); what
// came before an error is kept. The descriptor stays open.
std::string readToEnd(int descriptor);

} // namespace anchortrawler::system
