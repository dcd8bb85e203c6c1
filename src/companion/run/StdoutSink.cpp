#include "companion/run/StdoutSink.h"

#include "companion/core/ExitStatus.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "companion/run/ForcedEndCleanup.h"
#include "system/ErrorText.h"
#include "system/SignalPipe.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace anchortrawler::companion {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kLastWaitForTheReader = std::chrono::milliseconds(500);

std::optional<Clock::time_point> g_endDeadline;
bool g_givenUp = false;

// A write into a pipe or a terminal that has room for PIPE_BUF bytes takes them without blocking,
// so the wait for room is poll's, which also sees a signal arriving. A regular file never blocks.
bool writesMayBlock() {
    static const bool mayBlock = [] {
        struct stat status {};
        return ::fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
    }();
    return mayBlock;
}

// Waits until stdout has room; false once the output is to be given up.
bool waitForRoom() {
    for (;;) {
        pollfd watched[2] = {{STDOUT_FILENO, POLLOUT, 0}, {system::SignalPipe::readDescriptor(), POLLIN, 0}};
        int timeoutMs = -1;
        if (g_endDeadline) {
            // The signal's byte stays in its pipe for the event loop; it is not watched again.
            watched[1].fd = -1;
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*g_endDeadline - Clock::now()).count();
            if (left <= 0)
                return false;
            timeoutMs = static_cast<int>(left);
        }
        const int ready = ::poll(watched, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return true; // the write itself says what is wrong
        if (ready == 0)
            return false;
        if ((watched[1].revents & POLLIN) != 0) {
            StdoutSink::endRequested();
            continue;
        }
        return true;
    }
}

} // namespace

void StdoutSink::endForClosedOutput() {
    ForcedEndCleanup::runAll();
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
    _exit(exitStatusForSignal(SIGPIPE));
}

void StdoutSink::prepare() {
    std::signal(SIGPIPE, SIG_IGN);
}

void StdoutSink::endRequested() {
    if (!g_endDeadline)
        g_endDeadline = Clock::now() + kLastWaitForTheReader;
}

bool StdoutSink::givenUp() {
    return g_givenUp;
}

void StdoutSink::write(const std::string &bytes) {
    const char *at = bytes.data();
    std::size_t left = bytes.size();
    const bool mayBlock = writesMayBlock();
    while (left > 0 && !g_givenUp) {
        if (mayBlock && !waitForRoom()) {
            g_givenUp = true;
            return;
        }
        const ssize_t written =
            ::write(STDOUT_FILENO, at, mayBlock ? std::min<std::size_t>(left, PIPE_BUF) : left);
        if (written >= 0) {
            at += written;
            left -= static_cast<std::size_t>(written);
            continue;
        }
        if (errno == EINTR || errno == EAGAIN)
            continue;
        if (errno == EPIPE)
            endForClosedOutput();
        writeError(
            QStringLiteral("%1: cannot write the output: %2\n")
                .arg(QLatin1String(kProgramName), QString::fromStdString(system::describeError(errno))));
        ForcedEndCleanup::runAll();
        _exit(kExitSomePageFailed);
    }
}

} // namespace anchortrawler::companion
