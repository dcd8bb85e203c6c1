#pragma once

#include <functional>
#include <string>

namespace anchortrawler::shell {

// What the close guard asks of the main window.
class CloseGuardHost {
public:
    virtual ~CloseGuardHost() = default;
    // The standard error box for an error that left a handler; returns when it is closed.
    virtual void showHandlerError(const std::string &text) = 0;
    // FormCloseQuery: saves the list and gives the close permission. Throws when the list cannot be
    // saved.
    virtual bool queryClose() = 0;
    // Keeps the list elsewhere after links.txt failed with `saveError`; returns whether it did.
    virtual bool rescueList(const std::string &saveError) = 0;
    // Answers every open box, so that the handlers underneath return.
    virtual void endBoxes() = 0;
    // Asks the window to close, at once or from the event loop after the current event.
    virtual void closeNow() = 0;
    virtual void closeLater() = 0;
};

// When the main window may close. Every handler runs through the guard: an error leaving it shows the
// standard error box, and a close asked for while one runs (a signal during a nested wait, the close
// button while a box is open) is refused then and carried out once the outermost handler has
// returned. A close saves the list through FormCloseQuery; a failed save keeps the window open. At an
// end the desktop asks for (a signal, the session's end) nobody is at the window to mend a failed
// save, and the process is killed if it stays: open boxes are answered, the list goes to a rescue
// copy when links.txt fails, and the window closes anyway.
class CloseGuard {
public:
    explicit CloseGuard(CloseGuardHost &host);

    CloseGuard(const CloseGuard &) = delete;
    CloseGuard &operator=(const CloseGuard &) = delete;

    // Runs a handler; returns whether it ended normally.
    bool runHandler(const std::function<void()> &handler);

    // The window is asked to close; returns whether it may.
    bool mayClose();

    // The desktop asks the program to end.
    void requestEnd();
    bool isEnding() const;

    // 1 when the list could be kept neither in links.txt nor in a rescue copy at an end the desktop
    // asked for, else 0.
    int exitStatus() const;

private:
    void keepListAtEnd();

    CloseGuardHost &m_host;
    int m_handlerDepth = 0;
    bool m_closePending = false;
    bool m_ending = false;
    bool m_keptAtEnd = false;
    int m_exitStatus = 0;
};

} // namespace anchortrawler::shell
