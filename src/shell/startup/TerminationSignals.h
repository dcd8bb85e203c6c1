#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QSessionManager;

namespace anchortrawler::shell {

// The ways the desktop asks the program to end: SIGTERM, SIGHUP and SIGINT, and the session
// manager's request to save, which comes at the end of a desktop session. A signal is passed through
// a self-pipe to the GUI thread; each of them calls `endRequested` there, and the session's request
// never cancels the shutdown. With no window watching any more, the signals get back the actions
// they had before.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    TerminationSignals(QWidget *window, std::function<void()> endRequested);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Called on the GUI thread for every signal that arrived.
    void requestEnd();

private:
    void commitData(QSessionManager &manager);

    QPointer<QWidget> m_window;
    std::function<void()> m_endRequested;
};

} // namespace anchortrawler::shell
