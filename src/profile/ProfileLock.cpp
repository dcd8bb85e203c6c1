#include "profile/ProfileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace anchortrawler::profile {

ProfileLock::~ProfileLock() {
    release();
}

ProfileLock::Outcome ProfileLock::tryTake(const std::string &lockFile) {
    release();
    m_errorNumber = 0;
    // Close-on-exec: the engine's helper processes must not inherit the lock and outlive us with it.
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_errorNumber = errno;
        return Outcome::Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            return Outcome::HeldByOther;
        m_errorNumber = error;
        return Outcome::Failed;
    }
    m_fd = fd;
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // Only informative: a failure to write it (a full disk) does not matter to the lock.
    }
    return Outcome::Taken;
}

void ProfileLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace anchortrawler::profile
