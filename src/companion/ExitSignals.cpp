/*
 * Carries SIGINT and SIGTERM from the signal handler into the Qt event loop. The handler, which
 * may only make async-signal-safe calls, writes the signal's number as one byte to a pipe; the
 * notifier reads it and calls m_onSignal as ordinary code. The pipe and the flag are global, so
 * only one ExitSignals may exist at a time.
 */
#include "companion/ExitSignals.h"

#include "dump/ExitStatus.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace anchortrawler::companion {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_signalled = 0;

extern "C" void onExitSignal(int signalNumber) {
    // A second signal ends the process at once, even if the event loop is stuck.
    if (g_signalled != 0)
        _exit(dump::exitStatusForSignal(signalNumber));
    g_signalled = signalNumber;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
}

} // namespace

ExitSignals::ExitSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal)) {
    // Non-blocking, so the handler cannot hang on a full pipe. Without a pipe no handler is
    // installed.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (::read(g_pipe[0], &byte, 1) == 1)
            m_onSignal(byte);
    });
    struct sigaction action {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

ExitSignals::~ExitSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

} // namespace anchortrawler::companion
