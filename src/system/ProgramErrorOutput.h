#pragma once

#include <string_view>

namespace anchortrawler::system {

// Where a program's own lines for stderr go. Until divertStandardError() they go to fd 2 itself.
// After it, fd 2 is /dev/null, so what the processes a browser engine starts inherit there (a
// renderer's out-of-memory report, the engine's logging) and what libraries print are dropped, while
// the program's own lines still reach the stderr it was given, on a descriptor of its own.
void divertStandardError();

// Writes `bytes` whole to the program's stderr. A closed or broken stderr loses them quietly, as a
// write to stderr did before it was diverted.
void writeProgramError(std::string_view bytes);

// The descriptor writeProgramError() uses: 2, a copy of it after divertStandardError(), or -1 when
// the program was started with fd 2 closed and it was then diverted.
int programErrorDescriptor();

} // namespace anchortrawler::system
