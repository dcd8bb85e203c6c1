#include "companion/chromium/RendererMemoryWatch.h"

#include "system/ProcessMemory.h"

#include <QFile>
#include <csignal>

namespace anchortrawler::companion::chromium {

namespace {

constexpr int kLookEveryMs = 200;
// A renderer killed is seen by its page within a few milliseconds; this is ample on a busy machine.
constexpr qint64 kEndClaimableMs = 3000;

} // namespace

RendererMemoryWatch::RendererMemoryWatch(pid_t processGroup, std::uint64_t boundBytes, QObject *parent)
    : QObject(parent)
    , m_processGroup(processGroup)
    , m_boundBytes(boundBytes) {
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start(kLookEveryMs);
}

bool RendererMemoryWatch::takeRecentEnd() {
    if (m_untakenEnds == 0 || !m_sinceLastEnd.isValid() || m_sinceLastEnd.elapsed() > kEndClaimableMs)
        return false;
    --m_untakenEnds;
    return true;
}

bool RendererMemoryWatch::isRenderer(pid_t pid) {
    if (m_renderers.contains(pid))
        return true;
    // Only a yes is kept: a renderer is forked from the zygote and shows the zygote's command line
    // until it has set its own, so a no may be a renderer seen too early.
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    const bool renderer = commandLine.open(QIODevice::ReadOnly) &&
                          commandLine.readAll().contains(QByteArrayLiteral("--type=renderer"));
    if (renderer)
        m_renderers.insert(pid);
    return renderer;
}

void RendererMemoryWatch::look() {
    QSet<pid_t> alive;
    for (const pid_t pid : system::processGroupMembers(m_processGroup)) {
        alive.insert(pid);
        if (m_ended.contains(pid) || !isRenderer(pid))
            continue;
        const auto resident = system::residentBytes(pid);
        if (!resident || *resident <= m_boundBytes)
            continue;
        ::kill(pid, SIGKILL);
        m_ended.insert(pid);
        if (!m_sinceLastEnd.isValid() || m_sinceLastEnd.elapsed() > kEndClaimableMs)
            m_untakenEnds = 0;
        ++m_untakenEnds;
        m_sinceLastEnd.start();
    }
    // A process id that is gone may come back as another process.
    m_renderers.intersect(alive);
    m_ended.intersect(alive);
}

} // namespace anchortrawler::companion::chromium
