#include "profile/ProfilePlace.h"

#include "storage/UserFolders.h"

#include <cstdlib>

namespace anchortrawler::profile {

namespace {

constexpr char kProgramFolder[] = "/anchortrawler/profile";

} // namespace

ProfilePlace ProfilePlace::from(const char *dataHome, const char *cacheHome, const char *home) {
    ProfilePlace place;
    const std::string data = storage::xdgBaseFolder(dataHome, home, "/.local/share");
    const std::string cache = storage::xdgBaseFolder(cacheHome, home, "/.cache");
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

} // namespace anchortrawler::profile
