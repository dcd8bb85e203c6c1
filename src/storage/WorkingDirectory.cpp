#include "storage/WorkingDirectory.h"

#include <cerrno>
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

void rememberWorkingDirectory() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            remembered() = buffer.data();
            return;
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            remembered().clear();
            return;
        }
        buffer.resize(buffer.size() * 2);
    }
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
