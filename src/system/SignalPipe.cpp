#include "system/SignalPipe.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace anchortrawler::system {

namespace {

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_endsOnRepeat = 0;
volatile sig_atomic_t g_arrived = 0;

extern "C" void forwardSignal(int signalNumber) {
    // The interrupted code may be between a failing call and its look at errno; a failing write
    // here (a full pipe) must not change what it sees.
    const int savedErrno = errno;
    if (g_endsOnRepeat != 0 && g_arrived != 0)
        _exit(128 + signalNumber);
    g_arrived = 1;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

bool ensurePipe() {
    if (g_pipe[0] >= 0)
        return true;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    g_pipe[0] = ends[0];
    g_pipe[1] = ends[1];
    return true;
}

} // namespace

SignalPipe::SignalPipe(std::vector<int> signalNumbers, Repeat repeat)
    : m_signals(std::move(signalNumbers)) {
    if (!ensurePipe())
        return;
    m_open = true;
    g_arrived = 0;
    g_endsOnRepeat = repeat == Repeat::EndsProcess ? 1 : 0;
    m_previous.resize(m_signals.size());
    for (std::size_t i = 0; i < m_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = forwardSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(m_signals[i], &action, &m_previous[i]);
    }
}

SignalPipe::~SignalPipe() {
    for (std::size_t i = 0; i < m_previous.size(); ++i)
        ::sigaction(m_signals[i], &m_previous[i], nullptr);
}

bool SignalPipe::isOpen() const {
    return m_open;
}

int SignalPipe::readDescriptor() {
    return g_pipe[0];
}

std::vector<int> SignalPipe::takeArrived() {
    std::vector<int> arrived;
    if (g_pipe[0] < 0)
        return arrived;
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1)
        arrived.push_back(byte);
    return arrived;
}

} // namespace anchortrawler::system
