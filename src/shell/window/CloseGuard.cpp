#include "shell/window/CloseGuard.h"

#include <exception>

namespace anchortrawler::shell {

CloseGuard::CloseGuard(CloseGuardHost &host)
    : m_host(host) {}

bool CloseGuard::runHandler(const std::function<void()> &handler) {
    bool ended = true;
    ++m_handlerDepth;
    try {
        handler();
    } catch (const std::exception &error) {
        ended = false;
        m_host.showHandlerError(error.what());
    } catch (...) {
        ended = false;
        m_host.showHandlerError("Unknown error");
    }
    --m_handlerDepth;
    if (m_handlerDepth == 0 && m_closePending) {
        m_closePending = false;
        m_host.closeLater();
    }
    return ended;
}

bool CloseGuard::mayClose() {
    if (m_handlerDepth > 0) {
        // A handler is still running (waiting for the page, or showing a box): close once it returns.
        m_closePending = true;
        return false;
    }
    if (m_ending) {
        // A second request after the window closed finds the list kept already.
        if (!m_keptAtEnd) {
            m_keptAtEnd = true;
            keepListAtEnd();
        }
        return true;
    }
    bool canClose = false;
    runHandler([this, &canClose] { canClose = m_host.queryClose(); });
    return canClose;
}

void CloseGuard::requestEnd() {
    m_ending = true;
    m_host.endBoxes();
    if (m_handlerDepth > 0) {
        m_closePending = true;
        return;
    }
    m_host.closeNow();
}

bool CloseGuard::isEnding() const {
    return m_ending;
}

int CloseGuard::exitStatus() const {
    return m_exitStatus;
}

void CloseGuard::keepListAtEnd() {
    bool kept = true;
    try {
        m_host.queryClose();
    } catch (const std::exception &error) {
        kept = m_host.rescueList(error.what());
    } catch (...) {
        kept = m_host.rescueList("Unknown error");
    }
    if (!kept)
        m_exitStatus = 1;
}

} // namespace anchortrawler::shell
