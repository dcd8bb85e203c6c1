#pragma once

#include "storage/FileWriting.h"

#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace anchortrawler::storage {

// When the program is asked to end (a signal, the end of the session) and links.txt cannot be
// written, the list goes to a rescue copy in the user's own folders instead of being lost: the
// window cannot stay open for the user to mend the cause, since the process is killed soon after.

// The folders a rescue copy may go to, in the order they are tried: the program's folder in the
// XDG state home, then in the XDG data home ("<base>/anchortrawler/rescue"), each base from its
// variable or below HOME by the base-directory rules. None when no base can be found.
std::vector<std::string> rescueFolders(const char *stateHome, const char *dataHome, const char *home);

// rescueFolders() from this process's XDG_STATE_HOME, XDG_DATA_HOME and HOME.
std::vector<std::string> rescueFoldersForUser();

// The copy's name, from the local date and time `when` and the process id:
// "links-2026-02-01-101112-4242.txt". Two processes never share one; a second copy of the same
// process within the same second gets "-2", "-3", ... before ".txt".
std::string rescueFileName(std::time_t when, pid_t pid);

struct RescueOutcome {
    bool written = false;
    std::string path; // the file written
    // Why no copy was written: for every folder tried, "<folder>: <system's description>".
    std::string failure;
};

// Writes `bytes` to a new file (mode 0600) in the first of `folders` that takes it, making missing
// folders with mode 0700. A file is never replaced, and a copy that could not be written whole is
// removed again before the next folder is tried.
RescueOutcome writeRescueCopy(const std::vector<std::string> &folders, std::string_view bytes,
                              std::time_t when, pid_t pid);
// The same with the bytes given in pieces, asked for again for each folder tried.
RescueOutcome writeRescueCopy(const std::vector<std::string> &folders, const FileContent &content,
                              std::time_t when, pid_t pid);

// The one line for stderr after links.txt failed with `saveError`: where the list went, or that it
// is lost.
std::string rescueReport(std::string_view saveError, const RescueOutcome &outcome);

} // namespace anchortrawler::storage
