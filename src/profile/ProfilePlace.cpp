#include "profile/ProfilePlace.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace anchortrawler::profile {

namespace {

constexpr char kProgramFolder[] = "/anchortrawler/profile";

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

ProfilePlace ProfilePlace::from(const char *dataHome, const char *cacheHome, const char *home) {
    ProfilePlace place;
    const std::string data = xdgBaseFolder(dataHome, home, "/.local/share");
    const std::string cache = xdgBaseFolder(cacheHome, home, "/.cache");
    if (!data.empty()) {
        place.profileFolder = data + kProgramFolder;
        place.lockFile = place.profileFolder + "/lock";
    }
    if (!cache.empty())
        place.cacheFolder = cache + kProgramFolder;
    return place;
}

ProfilePlace ProfilePlace::forUser() {
    return from(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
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

} // namespace anchortrawler::profile
