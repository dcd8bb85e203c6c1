#include "profile/ProfileClaim.h"

#include "storage/UserFolders.h"
#include "system/ErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace anchortrawler::profile {

namespace {

// Enough to need a data block of its own, so that a full disk refuses it.
constexpr std::size_t kProbeBytes = 4096;

// Writes, syncs and removes a small file in `folder`; 0 or the errno of the step that failed.
int probeWritable(const std::string &folder) {
    const std::string probe = folder + "/.write-probe-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    const std::string bytes(kProbeBytes, '\0');
    int error = 0;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        error = errno != 0 ? errno : ENOSPC;
    else if (::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    ::unlink(probe.c_str());
    return error;
}

} // namespace

ProfileClaim::ProfileClaim(const ProfilePlace &place)
    : m_place(place) {
    if (m_place.profileFolder.empty() || m_place.cacheFolder.empty()) {
        m_problem = "no home folder (HOME is not set)";
        return;
    }
    if (!prepareFolder(m_place.profileFolder) || !prepareFolder(m_place.cacheFolder))
        return;
    switch (m_lock.tryTake(m_place.lockFile)) {
    case ProfileLock::Outcome::Taken:
        break;
    case ProfileLock::Outcome::HeldByOther:
        m_status = Status::InUse;
        return;
    case ProfileLock::Outcome::Failed:
        m_problem = m_place.lockFile + ": " + system::describeError(m_lock.errorNumber());
        return;
    }
    for (const std::string *folder : {&m_place.profileFolder, &m_place.cacheFolder}) {
        if (const int error = probeWritable(*folder)) {
            m_problem = *folder + ": " + system::describeError(error);
            m_lock.release();
            return;
        }
    }
    m_status = Status::Claimed;
}

bool ProfileClaim::prepareFolder(const std::string &folder) {
    if (const int error = storage::makeFolders(folder)) {
        m_problem = folder + ": " + system::describeError(error);
        return false;
    }
    return true;
}

std::string ProfileClaim::fallbackNotice(const std::string &programName) const {
    switch (m_status) {
    case Status::Claimed:
        return {};
    case Status::InUse:
        return programName + ": the profile " + m_place.profileFolder +
               " is in use by another running copy; this one runs without it (nothing of its visits is kept)";
    case Status::Unusable:
        break;
    }
    return programName + ": cannot use the profile (" + m_problem +
           "); running without it (nothing of its visits is kept)";
}

} // namespace anchortrawler::profile
