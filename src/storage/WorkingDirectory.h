#pragma once

#include <string>

namespace anchortrawler::storage {

// Files are named without a folder and resolve against the working directory. When that directory
// is deleted while the program runs, the process is left in a dead directory for good, even after
// a folder has been made again at the same path; these functions let a save find its way back.

// The working directory's path; empty when it cannot be read, with errno saying why (ENOENT: the
// directory has been deleted).
std::string workingDirectoryPath();

// Remembers the working directory's path as it is now (the start-up calls this first).
void rememberWorkingDirectory();

// The remembered path; empty when nothing was remembered or the path could not be read.
std::string rememberedWorkingDirectory();

// Whether the working directory has been deleted (no name refers to it any more).
bool workingDirectoryDeleted();

// When the working directory has been deleted and a directory exists again at the remembered path,
// makes that directory the working directory. Returns whether it did.
bool returnToRememberedWorkingDirectory();

} // namespace anchortrawler::storage
