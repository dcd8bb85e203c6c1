#include "companion/crawl/CrawlFrontier.h"

#include "companion/crawl/CrawlAddress.h"

#include <QUrl>
#include <stdexcept>
#include <utility>

namespace anchortrawler::companion::crawl {

CrawlFrontier::CrawlFrontier(std::size_t maxPages)
    : m_maxPages(maxPages) {}

std::optional<std::size_t> CrawlFrontier::offer(CrawlEntry entry) {
    if (nextIndex() >= m_maxPages || m_seen.contains(entry.address))
        return std::nullopt;
    m_seen.insert(entry.address);
    const std::size_t index = nextIndex();
    m_held.push_back(std::move(entry));
    addWaiting(index);
    return index;
}

bool CrawlFrontier::land(const QString &address) {
    m_seen.insert(address);
    if (m_landed.contains(address))
        return false;
    m_landed.insert(address);
    return true;
}

void CrawlFrontier::addWaiting(std::size_t index) {
    m_waiting[hostOfEntry(index)].insert(index);
    ++m_waitingCount;
}

std::optional<std::size_t> CrawlFrontier::takeNext(const std::function<bool(const QString &host)> &mayStart,
                                                   std::size_t indexBelow) {
    auto best = m_waiting.end();
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        const std::size_t first = *it->second.begin();
        if (first >= indexBelow || (best != m_waiting.end() && first >= *best->second.begin()))
            continue;
        if (mayStart(it->first))
            best = it;
    }
    if (best == m_waiting.end())
        return std::nullopt;
    const std::size_t index = *best->second.begin();
    best->second.erase(best->second.begin());
    if (best->second.empty())
        m_waiting.erase(best);
    --m_waitingCount;
    return index;
}

void CrawlFrontier::putBack(std::size_t index) {
    addWaiting(index);
}

std::vector<QString> CrawlFrontier::waitingHosts() const {
    std::vector<QString> hosts;
    for (const auto &[host, indices] : m_waiting)
        hosts.push_back(host);
    return hosts;
}

const CrawlEntry &CrawlFrontier::entry(std::size_t index) const {
    if (index < m_firstHeld || index >= nextIndex())
        throw std::out_of_range("no crawl entry held at that index");
    return m_held[index - m_firstHeld];
}

QString CrawlFrontier::hostOfEntry(std::size_t index) const {
    return hostOf(QUrl(entry(index).address));
}

void CrawlFrontier::retireFront() {
    if (m_held.empty())
        throw std::logic_error("no crawl entry to retire");
    m_held.pop_front();
    ++m_firstHeld;
}

void CrawlFrontier::restore(std::size_t firstHeld, QSet<QString> seen, QSet<QString> landed,
                            const std::vector<CrawlEntry> &held) {
    m_firstHeld = firstHeld;
    m_seen = std::move(seen);
    m_landed = std::move(landed);
    m_held.assign(held.begin(), held.end());
    m_waiting.clear();
    m_waitingCount = 0;
    for (std::size_t index = m_firstHeld; index < nextIndex(); ++index) {
        m_seen.insert(entry(index).address);
        addWaiting(index);
    }
}

} // namespace anchortrawler::companion::crawl
