#include "companion/run/StdoutSink.h"

#include "companion/core/ExitStatus.h"
#include "companion/run/DumpCommandLine.h"
#include "system/ErrorText.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace anchortrawler::companion {

void StdoutSink::endForClosedOutput() {
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    _exit(exitStatusForSignal(SIGPIPE));
}

void StdoutSink::prepare() {
    std::signal(SIGPIPE, SIG_IGN);
}

void StdoutSink::write(const std::string &bytes) {
    const char *at = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, left);
        if (written >= 0) {
            at += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EPIPE)
            endForClosedOutput();
        std::fprintf(stderr, "%s: cannot write the output: %s\n", kProgramName,
                     system::describeError(errno).c_str());
        _exit(kExitSomePageFailed);
    }
}

} // namespace anchortrawler::companion
