#include "companion/qtengine/RendererGuard.h"

#include "system/ProcessMemory.h"

#include <QWebEnginePage>
#include <csignal>

namespace anchortrawler::companion {

namespace {

// An allocating page gains some hundred megabytes between two looks.
constexpr int kLookEveryMs = 200;

} // namespace

RendererGuard::RendererGuard(QWebEnginePage *page, std::uint64_t boundBytes, QObject *parent)
    : QObject(parent)
    , m_page(page)
    , m_boundBytes(boundBytes) {
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start(kLookEveryMs);
}

void RendererGuard::look() {
    if (!m_page)
        return m_timer.stop();
    const qint64 pid = m_page->renderProcessPid();
    if (pid <= 0)
        return;
    const auto resident = system::residentBytes(static_cast<pid_t>(pid));
    if (!resident || *resident <= m_boundBytes)
        return;
    m_timer.stop();
    emit boundExceeded();
    endRenderer();
}

void RendererGuard::endRenderer() {
    const qint64 pid = m_page ? m_page->renderProcessPid() : 0;
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace anchortrawler::companion
