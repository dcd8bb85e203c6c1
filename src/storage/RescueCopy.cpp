#include "storage/RescueCopy.h"

#include "storage/FileWriting.h"
#include "storage/UserFolders.h"
#include "system/ErrorText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace anchortrawler::storage {

namespace {

constexpr char kProgramFolder[] = "/anchortrawler/rescue";
constexpr int kNamesPerFolder = 100;

std::string numbered(const std::string &name, int number) {
    if (number < 2)
        return name;
    const std::string::size_type dot = name.rfind('.');
    return name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
}

// Creates and writes one copy in `folder`; 0 or the errno of the step that failed.
int writeInto(const std::string &folder, const std::string &name, const FileContent &content,
              std::string &path) {
    if (const int error = makeFolders(folder))
        return error;
    int fd = -1;
    for (int number = 1; number <= kNamesPerFolder && fd < 0; ++number) {
        path = folder + "/" + numbered(name, number);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    // Exactly 0600, whatever the umask: the list is the user's own. EINVAL from fsync: a file
    // system that cannot sync; the bytes were written all the same.
    const bool written =
        ::fchmod(fd, 0600) == 0 && writeAllContent(fd, content) && (::fsync(fd) == 0 || errno == EINVAL);
    int error = written ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(path.c_str());
    return error;
}

} // namespace

std::vector<std::string> rescueFolders(const char *stateHome, const char *dataHome, const char *home) {
    std::vector<std::string> folders;
    for (const std::string &base :
         {xdgBaseFolder(stateHome, home, "/.local/state"), xdgBaseFolder(dataHome, home, "/.local/share")}) {
        if (base.empty())
            continue;
        const std::string folder = (base == "/" ? std::string() : base) + kProgramFolder;
        if (folders.empty() || folders.front() != folder)
            folders.push_back(folder);
    }
    return folders;
}

std::vector<std::string> rescueFoldersForUser() {
    return rescueFolders(std::getenv("XDG_STATE_HOME"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::string rescueFileName(std::time_t when, pid_t pid) {
    std::tm local{};
    char stamp[32] = "0000-00-00-000000";
    if (::localtime_r(&when, &local) != nullptr)
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    return std::string("links-") + stamp + "-" + std::to_string(pid) + ".txt";
}

RescueOutcome writeRescueCopy(const std::vector<std::string> &folders, std::string_view bytes,
                              std::time_t when, pid_t pid) {
    return writeRescueCopy(folders, contentOf(bytes), when, pid);
}

RescueOutcome writeRescueCopy(const std::vector<std::string> &folders, const FileContent &content,
                              std::time_t when, pid_t pid) {
    RescueOutcome outcome;
    const std::string name = rescueFileName(when, pid);
    for (const std::string &folder : folders) {
        std::string path;
        const int error = writeInto(folder, name, content, path);
        if (error == 0) {
            outcome.written = true;
            outcome.path = path;
            outcome.failure.clear();
            return outcome;
        }
        if (!outcome.failure.empty())
            outcome.failure += "; ";
        outcome.failure += folder + ": " + system::describeError(error);
    }
    if (folders.empty())
        outcome.failure =
            "no folder for it (neither XDG_STATE_HOME, XDG_DATA_HOME nor HOME is an absolute path)";
    return outcome;
}

std::string rescueReport(std::string_view saveError, const RescueOutcome &outcome) {
    std::string line = "anchortrawler: links.txt could not be saved (";
    line += saveError;
    line += ")";
    if (outcome.written)
        return line + "; the list is saved in " + outcome.path;
    return line + ", nor a rescue copy (" + outcome.failure + "); the list is lost";
}

} // namespace anchortrawler::storage
