#pragma once

#include <string>

namespace anchortrawler::profile {

// Where the browser's persistent profile lives, in the user's XDG base folders: the profile itself
// (cookies, site storage, visited links, the lock) under the data home, the HTTP disk cache under
// the cache home, each in a folder named for the program. Nothing of it is in the working folder.
struct ProfilePlace {
    std::string profileFolder; // $XDG_DATA_HOME/anchortrawler/profile
    std::string cacheFolder;   // $XDG_CACHE_HOME/anchortrawler/profile
    std::string lockFile;      // profileFolder + "/lock"

    // From XDG_DATA_HOME and XDG_CACHE_HOME, with the base-directory rules: a variable that is
    // unset, empty or not an absolute path counts as unset, and then $HOME/.local/share and
    // $HOME/.cache are used. Empty folders when neither the variable nor HOME gives an absolute
    // path (the place is then unusable).
    static ProfilePlace forUser();

    // The same rules from explicit values (null: unset).
    static ProfilePlace from(const char *dataHome, const char *cacheHome, const char *home);
};

} // namespace anchortrawler::profile
