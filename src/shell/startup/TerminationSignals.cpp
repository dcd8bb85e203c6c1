#include "shell/startup/TerminationSignals.h"

#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>
#include <utility>

namespace anchortrawler::shell {

namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_signalPipe[2] = {-1, -1};

extern "C" void forwardSignal(int signalNumber) {
    // Only async-signal-safe work here: one byte into the pipe, errno kept for the interrupted code.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    static_cast<void>(written);
    errno = savedErrno;
}

void installForwarding(struct sigaction *previous) {
    for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kWatchedSignals[i], &action, &previous[i]);
    }
}

void restore(const struct sigaction *previous) {
    for (std::size_t i = 0; i < std::size(kWatchedSignals); ++i) {
        ::sigaction(kWatchedSignals[i], &previous[i], nullptr);
    }
}

// The process-wide part: the pipe, its notifier on the GUI thread and the windows that watch.
class SignalPipe {
public:
    static SignalPipe &instance() {
        static SignalPipe pipe;
        return pipe;
    }

    void add(TerminationSignals *watcher) {
        if (m_watchers.isEmpty()) {
            ensureNotifier();
            installForwarding(m_previous);
        }
        m_watchers.append(watcher);
    }

    void remove(TerminationSignals *watcher) {
        m_watchers.removeAll(watcher);
        if (m_watchers.isEmpty()) {
            restore(m_previous);
        }
    }

private:
    void ensureNotifier() {
        if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            g_signalPipe[0] = g_signalPipe[1] = -1;
            return;
        }
        if (!m_notifier) {
            m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
            QObject::connect(m_notifier, &QSocketNotifier::activated, qApp, [this] { drain(); });
        }
    }

    void drain() {
        QList<int> arrived;
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
            arrived.append(byte);
        }
        if (arrived.isEmpty()) {
            return;
        }
        if (m_watchers.isEmpty()) {
            // Nobody left to save anything: the signal does what it did before a window watched.
            restore(m_previous);
            ::raise(arrived.first());
            return;
        }
        // Several signals at once still mean one close per window.
        const QList<TerminationSignals *> watchers = m_watchers;
        for (TerminationSignals *watcher : watchers) {
            if (m_watchers.contains(watcher)) {
                watcher->requestEnd();
            }
        }
    }

    QList<TerminationSignals *> m_watchers;
    QPointer<QSocketNotifier> m_notifier;
    struct sigaction m_previous[std::size(kWatchedSignals)]{};
};

} // namespace

TerminationSignals::TerminationSignals(QWidget *window, std::function<void()> endRequested)
    : QObject(window)
    , m_window(window)
    , m_endRequested(std::move(endRequested)) {
    SignalPipe::instance().add(this);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &TerminationSignals::commitData,
                Qt::DirectConnection);
    }
}

TerminationSignals::~TerminationSignals() {
    SignalPipe::instance().remove(this);
}

void TerminationSignals::requestEnd() {
    if (m_window && m_endRequested) {
        m_endRequested();
    }
}

void TerminationSignals::commitData(QSessionManager &manager) {
    // The logout goes on: the list is kept by the save or by its rescue copy, never by staying open.
    static_cast<void>(manager);
    requestEnd();
}

} // namespace anchortrawler::shell
