#pragma once

#include <string>

namespace anchortrawler::storage {

// The user's XDG base folders, for what the program keeps outside the working directory.

// One XDG base folder: `variable` when it is an absolute path (trailing slashes dropped), else
// `home` followed by `belowHome` (such as "/.local/state") when HOME is absolute; else empty.
std::string xdgBaseFolder(const char *variable, const char *home, const char *belowHome);

// Makes `path` and every missing folder above it, each new one with mode 0700 (an existing folder
// keeps its mode). Returns 0, or the errno of the step that failed (ENOTDIR: a file is in the way).
int makeFolders(const std::string &path);

} // namespace anchortrawler::storage
