#pragma once

#include <csignal>
#include <vector>

namespace anchortrawler::system {

// Signals passed through a self-pipe to an event loop. The handler does only async-signal-safe work:
// it writes the signal's number as one byte into a non-blocking pipe and keeps errno as the code it
// interrupted had it. The loop watches readDescriptor() and takes the numbers with takeArrived().
// One at a time per process: a handler can find its pipe only through a global.
class SignalPipe {
public:
    enum class Repeat {
        Forwarded,   // every signal goes into the pipe
        EndsProcess, // a signal after the first ends the process at once, with 128 plus its number
    };

    // Makes the process's pipe if there is none yet and sends `signalNumbers` into it from now on.
    SignalPipe(std::vector<int> signalNumbers, Repeat repeat);
    // The signals get back the actions they had before.
    ~SignalPipe();

    SignalPipe(const SignalPipe &) = delete;
    SignalPipe &operator=(const SignalPipe &) = delete;

    // False when the pipe could not be made; no handler is installed then.
    bool isOpen() const;

    // The pipe's read end, -1 before one was made. It stays open until the process ends, so that a
    // handler still running on another thread never writes into a descriptor that was reused.
    static int readDescriptor();

    // The numbers of the signals that arrived and were not taken yet, in order; never blocks.
    // Bytes may still wait after the object has gone.
    static std::vector<int> takeArrived();

private:
    std::vector<int> m_signals;
    std::vector<struct sigaction> m_previous;
    bool m_open = false;
};

} // namespace anchortrawler::system
