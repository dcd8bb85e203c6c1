#pragma once

#include <string>

namespace anchortrawler::profile {

// The lock that gives one process at a time the profile. It is an advisory lock (flock) on a file
// in the profile folder, so the kernel lets it go when its holder ends, however it ends: a crashed
// or killed holder never blocks the next start, and there is no stale lock to detect or break. The
// file itself stays; it holds the holder's process id, for a person who looks.
class ProfileLock {
public:
    enum class Outcome {
        Taken,       // this process holds the profile now
        HeldByOther, // another running process holds it
        Failed,      // the lock file cannot be opened or locked (errorNumber says why)
    };

    ProfileLock() = default;
    ~ProfileLock();
    ProfileLock(const ProfileLock &) = delete;
    ProfileLock &operator=(const ProfileLock &) = delete;

    // Tries once, without waiting. The file is created with mode 0600 when missing.
    Outcome tryTake(const std::string &lockFile);
    // Lets the profile go (also done by the destructor and by the process's end).
    void release();

    bool isHeld() const { return m_fd >= 0; }
    int errorNumber() const { return m_errorNumber; }

private:
    int m_fd = -1;
    int m_errorNumber = 0;
};

} // namespace anchortrawler::profile
