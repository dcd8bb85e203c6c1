#include "storage/UserFolders.h"

#include <cerrno>
#include <sys/stat.h>

namespace anchortrawler::storage {

namespace {

bool isAbsolute(const char *path) {
    return path != nullptr && path[0] == '/';
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string xdgBaseFolder(const char *variable, const char *home, const char *belowHome) {
    if (isAbsolute(variable))
        return withoutTrailingSlashes(variable);
    if (isAbsolute(home))
        return withoutTrailingSlashes(home) + belowHome;
    return {};
}

int makeFolders(const std::string &path) {
    if (path.empty())
        return ENOENT;
    struct stat status;
    if (::stat(path.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const std::string::size_type slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (const int error = makeFolders(path.substr(0, slash)))
            return error;
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

} // namespace anchortrawler::storage
