#include "companion/run/ClosedOutputWatch.h"

#include "companion/run/StdoutSink.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace anchortrawler::companion {

namespace {

constexpr int kLookEveryMs = 100;

} // namespace

ClosedOutputWatch::ClosedOutputWatch(QObject *parent)
    : QObject(parent) {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode))
        return;
    connect(&m_timer, &QTimer::timeout, this, [] {
        // A pipe's write end reports an error once no reader holds the other end.
        pollfd out{STDOUT_FILENO, 0, 0};
        if (::poll(&out, 1, 0) == 1 && (out.revents & POLLERR) != 0)
            StdoutSink::endForClosedOutput();
    });
    m_timer.start(kLookEveryMs);
}

} // namespace anchortrawler::companion
