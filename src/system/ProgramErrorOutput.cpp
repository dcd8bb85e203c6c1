#include "system/ProgramErrorOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace anchortrawler::system {

namespace {

int g_errorDescriptor = STDERR_FILENO;

} // namespace

void divertStandardError() {
    if (g_errorDescriptor != STDERR_FILENO)
        return;
    // Above the standard three, so that a program started with stdin or stdout closed does not get
    // its stderr copied into their place; close-on-exec, so no child process inherits it.
    g_errorDescriptor = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nothing < 0)
        return;
    if (nothing != STDERR_FILENO) {
        ::dup2(nothing, STDERR_FILENO);
        ::close(nothing);
    } else {
        // fd 2 was closed and /dev/null took its place: it must not close at exec.
        ::fcntl(STDERR_FILENO, F_SETFD, 0);
    }
}

void writeProgramError(std::string_view bytes) {
    if (g_errorDescriptor < 0)
        return;
    const char *at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(g_errorDescriptor, at, left);
        if (written > 0) {
            at += written;
            left -= static_cast<std::size_t>(written);
        } else if (written < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

int programErrorDescriptor() {
    return g_errorDescriptor;
}

} // namespace anchortrawler::system
