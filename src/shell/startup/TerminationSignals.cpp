#include "shell/startup/TerminationSignals.h"

#include "system/SignalPipe.h"

#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <optional>
#include <utility>
#include <vector>

namespace anchortrawler::shell {

namespace {

// The process-wide part: the pipe's notifier on the GUI thread and the windows that watch.
class SignalWatchers {
public:
    static SignalWatchers &instance() {
        static SignalWatchers watchers;
        return watchers;
    }

    void add(TerminationSignals *watcher) {
        if (m_watchers.isEmpty()) {
            m_forwarding.emplace(std::vector<int>{SIGTERM, SIGHUP, SIGINT},
                                 system::SignalPipe::Repeat::Forwarded);
            ensureNotifier();
        }
        m_watchers.append(watcher);
    }

    void remove(TerminationSignals *watcher) {
        m_watchers.removeAll(watcher);
        if (m_watchers.isEmpty()) {
            m_forwarding.reset();
        }
    }

private:
    void ensureNotifier() {
        if (!m_notifier && m_forwarding->isOpen()) {
            m_notifier =
                new QSocketNotifier(system::SignalPipe::readDescriptor(), QSocketNotifier::Read, qApp);
            QObject::connect(m_notifier, &QSocketNotifier::activated, qApp, [this] { drain(); });
        }
    }

    void drain() {
        const std::vector<int> arrived = system::SignalPipe::takeArrived();
        if (arrived.empty()) {
            return;
        }
        if (m_watchers.isEmpty()) {
            // Nobody left to save anything: the signal does what it did before a window watched.
            ::raise(arrived.front());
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
    // Present while a window watches: the signals then go into the pipe.
    std::optional<system::SignalPipe> m_forwarding;
    QPointer<QSocketNotifier> m_notifier;
};

} // namespace

TerminationSignals::TerminationSignals(QWidget *window, std::function<void()> endRequested)
    : QObject(window)
    , m_window(window)
    , m_endRequested(std::move(endRequested)) {
    SignalWatchers::instance().add(this);
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, &TerminationSignals::commitData,
                Qt::DirectConnection);
    }
}

TerminationSignals::~TerminationSignals() {
    SignalWatchers::instance().remove(this);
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
