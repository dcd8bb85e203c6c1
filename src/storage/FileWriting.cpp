#include "storage/FileWriting.h"

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <pthread.h>
#include <unistd.h>

namespace anchortrawler::storage {

namespace {

// A write beyond RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. Holding the
// signal blocked lets the write fail with EFBIG instead; one raised meanwhile is taken back.
class FileSizeSignalGuard {
public:
    FileSizeSignalGuard() {
        sigemptyset(&m_set);
        sigaddset(&m_set, SIGXFSZ);
        m_active = pthread_sigmask(SIG_BLOCK, &m_set, &m_previous) == 0;
        if (m_active) {
            sigset_t pending;
            sigemptyset(&pending);
            m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
        }
    }
    ~FileSizeSignalGuard() {
        if (!m_active)
            return;
        // The caller reads errno of the failed write after this has run.
        const int savedErrno = errno;
        if (!m_wasPending) {
            sigset_t pending;
            sigemptyset(&pending);
            if (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
                const timespec noWait{};
                while (sigtimedwait(&m_set, nullptr, &noWait) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
        errno = savedErrno;
    }
    FileSizeSignalGuard(const FileSizeSignalGuard &) = delete;
    FileSizeSignalGuard &operator=(const FileSizeSignalGuard &) = delete;

private:
    sigset_t m_set;
    sigset_t m_previous;
    bool m_active = false;
    bool m_wasPending = false;
};

} // namespace

bool writeAllBytes(int fd, std::string_view bytes) {
    const FileSizeSignalGuard guard;
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

FileContent contentOf(std::string_view bytes) {
    return [bytes](const PieceWriter &write) { return write(bytes); };
}

bool writeAllContent(int fd, const FileContent &content) {
    return content([fd](std::string_view piece) { return writeAllBytes(fd, piece); });
}

} // namespace anchortrawler::storage
