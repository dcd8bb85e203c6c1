#include "storage/WorkingDirectory.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace anchortrawler::storage {

namespace {

std::string &remembered() {
    static std::string path;
    return path;
}

} // namespace

std::string workingDirectoryPath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr)
            return buffer.data();
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return {};
        buffer.resize(buffer.size() * 2);
    }
}

void rememberWorkingDirectory() {
    remembered() = workingDirectoryPath();
}

std::string rememberedWorkingDirectory() {
    return remembered();
}

bool workingDirectoryDeleted() {
    struct stat st {};
    // A removed directory keeps its inode while the process stands in it, with no links left.
    return stat(".", &st) == 0 && st.st_nlink == 0;
}

bool returnToRememberedWorkingDirectory() {
    const std::string &path = remembered();
    if (path.empty() || !workingDirectoryDeleted())
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    return chdir(path.c_str()) == 0;
}

} // namespace anchortrawler::storage
