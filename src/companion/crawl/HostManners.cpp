/*
 * Keeps for each host a count of loading pages and the earliest time of its next start; callers
 * pair started() with finished(), and pause() only moves that time later.
 */
#include "companion/crawl/HostManners.h"

#include <algorithm>

namespace anchortrawler::companion::crawl {

HostManners::HostManners(int perHost, int delayMilliseconds)
    : m_perHost(perHost)
    , m_delay(delayMilliseconds) {}

bool HostManners::mayStart(const QString &host, qint64 now) const {
    // A host without an entry has not been started or paused yet, so nothing holds it back.
    const auto it = m_hosts.constFind(host);
    return it == m_hosts.cend() || (it->loading < m_perHost && now >= it->nextStart);
}

std::optional<qint64> HostManners::readyAt(const QString &host) const {
    const auto it = m_hosts.constFind(host);
    if (it == m_hosts.cend() || it->loading >= m_perHost)
        return std::nullopt;
    return it->nextStart;
}

void HostManners::started(const QString &host, qint64 now) {
    Host &state = m_hosts[host];
    ++state.loading;
    // The later time wins, so a start cannot shorten a pause.
    state.nextStart = std::max(state.nextStart, now + m_delay);
}

void HostManners::finished(const QString &host) {
    Host &state = m_hosts[host];
    state.loading = std::max(0, state.loading - 1);
}

void HostManners::pause(const QString &host, qint64 now, int tries, qint64 retryAfter) {
    // Without a named time, tries 1, 2 and 3 wait 1000, 2000 and 4000 ms; try 8 would give 128000
    // and is cut to 120000. The clamp keeps the shift between 0 and 16.
    const qint64 wait = retryAfter >= 0
                            ? std::min(retryAfter, kLongestPause)
                            : std::min<qint64>(1000LL << std::clamp(tries - 1, 0, 16), kLongestPause);
    Host &state = m_hosts[host];
    state.nextStart = std::max(state.nextStart, now + wait);
}

} // namespace anchortrawler::companion::crawl
