#pragma once

#include "profile/ProfileLock.h"
#include "profile/ProfilePlace.h"

#include <string>

namespace anchortrawler::profile {

// A process's claim on the persistent profile: the folders made, the lock taken and both folders
// found writable, or the reason why the process must run off the record instead. Both programs
// hold one for as long as their engine uses the profile.
class ProfileClaim {
public:
    enum class Status {
        Claimed,  // the profile is this process's
        InUse,    // another running copy holds it
        Unusable, // a folder cannot be made, locked or written
    };

    // Makes the folders (mode 0700), takes the lock without waiting, and proves that both folders
    // take a small file (a full disk, a read-only folder, a file in the way all fail here).
    explicit ProfileClaim(const ProfilePlace &place);

    const ProfilePlace &place() const { return m_place; }
    Status status() const { return m_status; }
    bool isClaimed() const { return m_status == Status::Claimed; }
    // What went wrong, for Unusable: the folder and the system's description.
    const std::string &problem() const { return m_problem; }

    // One line for stderr that says why the process runs off the record; empty when Claimed.
    std::string fallbackNotice(const std::string &programName) const;

private:
    bool prepareFolder(const std::string &folder);

    ProfilePlace m_place;
    ProfileLock m_lock;
    Status m_status = Status::Unusable;
    std::string m_problem;
};

} // namespace anchortrawler::profile
