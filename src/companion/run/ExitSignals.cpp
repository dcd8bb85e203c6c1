#include "companion/run/ExitSignals.h"

#include <QSocketNotifier>
#include <csignal>

namespace anchortrawler::companion {

ExitSignals::ExitSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
    , m_pipe({SIGINT, SIGTERM}, system::SignalPipe::Repeat::EndsProcess) {
    if (!m_pipe.isOpen())
        return;
    m_notifier = new QSocketNotifier(system::SignalPipe::readDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        const std::vector<int> arrived = system::SignalPipe::takeArrived();
        if (!arrived.empty())
            m_onSignal(arrived.front());
    });
}

ExitSignals::~ExitSignals() = default;

} // namespace anchortrawler::companion
