#pragma once

#include "storage/FileWriting.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace anchortrawler::storage {

// "Cannot create file "<full path>". <system's description>" — the file could not be created or
// replaced (unwritable folder, a read-only file, a directory of that name).
class FileCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// "Stream write error" — writing failed part-way (a full disk).
class StreamWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether an existing file's permission bits forbid writing it. Decided from the mode bits, also
// for root, whom the kernel would let through: for root a file with no write bit at all counts.
bool isMarkedReadOnly(const std::string &path);

// Written here rather than with QSaveFile: the core carries no Qt, QSaveFile writes through a
// symbolic link to its target where this replaces the link, and its errors carry no errno, which
// the error texts above need.
// Replaces `name` (relative to the working directory) with `bytes` as a whole or not at all: the
// bytes go to a temporary file in the same folder, which is flushed and renamed over the name. A
// symbolic link at the name is replaced, never written through. An earlier file survives any
// failure, with one exception: when the folder's permissions refuse the temporary file (EACCES,
// EPERM) but the name is an existing regular file that is not marked read-only, that file is
// truncated and written in place, because otherwise a file the user may write could not be saved
// at all; a write failing there leaves it incomplete. Throws FileCreateError or StreamWriteError
// with the texts above.
void replaceFileWhole(const std::string &name, std::string_view bytes);
// The same with the bytes given in pieces (the content may be asked for once or twice: a folder that
// refuses the temporary file before anything was written lets the file be written in place).
void replaceFileWhole(const std::string &name, const FileContent &content);
// The same for a file that others may not read: created with `mode` (less the umask), and a file
// written in place given `mode` before its first byte.
void replaceFileWhole(const std::string &name, std::string_view bytes, mode_t mode);

// The full path of `name` against the current working directory, as the error texts show it.
std::string fullPathOf(const std::string &name);

} // namespace anchortrawler::storage
