#pragma once

#include <functional>
#include <string_view>

namespace anchortrawler::storage {

// Writes every byte of `bytes` to `fd`, going on after short writes and interruptions. A write
// beyond the file size limit fails with EFBIG instead of ending the process by SIGXFSZ. Returns
// false with errno set when a write fails (ENOSPC when the file system takes no more bytes).
bool writeAllBytes(int fd, std::string_view bytes);

// A file's bytes given in pieces, so that they need not be held whole: it calls `write` with each
// piece in order, stops at the first that `write` refuses and then returns false. Every call gives
// the same bytes.
using PieceWriter = std::function<bool(std::string_view piece)>;
using FileContent = std::function<bool(const PieceWriter &write)>;

// The content that is `bytes`, in one piece.
FileContent contentOf(std::string_view bytes);

// Writes all of `content` to `fd` as writeAllBytes does each piece.
bool writeAllContent(int fd, const FileContent &content);

} // namespace anchortrawler::storage
