#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QSessionManager;

namespace anchortrawler::shell {

// The ways the desktop asks the program to end: SIGTERM, SIGHUP and SIGINT, and the session
// manager's request to save. A signal is passed through a self-pipe to the GUI thread, where it
// closes the window just as the user would (the window saves, and refuses to close when that
// fails). The session's request calls `saveForSession` and cancels the shutdown when it returns
// false. With no window watching any more, the signals get back the actions they had before.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    TerminationSignals(QWidget *window, std::function<bool()> saveForSession);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Called on the GUI thread for every signal that arrived.
    void closeWindow();

private:
    void commitData(QSessionManager &manager);

    QPointer<QWidget> m_window;
    std::function<bool()> m_saveForSession;
};

} // namespace anchortrawler::shell
