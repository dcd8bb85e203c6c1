#pragma once

#include "system/SignalPipe.h"

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace anchortrawler::companion {

// SIGINT and SIGTERM, passed through a self-pipe to the event loop, so that the run ends between
// two writes, never in the middle of a page's block. A second signal while the first is handled
// ends the process at once.
class ExitSignals : public QObject {
    Q_OBJECT

public:
    explicit ExitSignals(std::function<void(int signalNumber)> onSignal, QObject *parent = nullptr);
    ~ExitSignals() override;

private:
    std::function<void(int)> m_onSignal;
    system::SignalPipe m_pipe;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace anchortrawler::companion
