#pragma once

#include <string_view>

namespace anchortrawler::storage {

// Writes every byte of `bytes` to `fd`, going on after short writes and interruptions. A write
// beyond the file size limit fails with EFBIG instead of ending the process by SIGXFSZ. Returns
// false with errno set when a write fails (ENOSPC when the file system takes no more bytes).
bool writeAllBytes(int fd, std::string_view bytes);

} // namespace anchortrawler::storage
