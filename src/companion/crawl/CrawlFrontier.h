#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace anchortrawler::companion::crawl {

struct CrawlEntry {
    QString address; // a crawl key
    int depth = 0;
    QString from; // the page whose link led here; empty for a seed
};

// The crawl's order and memory: every address taken in gets the next index (breadth first, as the
// pages that found them are finished in order, and the seeds first), each address once. The pages
// out are retired from the front in index order, so only the entries not yet printed are held, with
// the seen set. Entries wait host by host; the next one to start is the lowest index of a host
// that may start one.
class CrawlFrontier {
public:
    explicit CrawlFrontier(std::size_t maxPages);

    // Takes the entry in when its address has not been seen and the page cap leaves room.
    std::optional<std::size_t> offer(CrawlEntry entry);
    bool seen(const QString &address) const { return m_seen.contains(address); }
    // A page landed on `address` after its redirects: false when another page already landed there,
    // and then its links are that page's.
    bool land(const QString &address);

    // The waiting entry to start next among the hosts `mayStart` accepts, with an index below
    // `indexBelow`; it is no longer waiting.
    std::optional<std::size_t> takeNext(const std::function<bool(const QString &host)> &mayStart,
                                        std::size_t indexBelow);
    // An entry started but to be tried again later.
    void putBack(std::size_t index);
    // The hosts with entries waiting.
    std::vector<QString> waitingHosts() const;

    const CrawlEntry &entry(std::size_t index) const;
    QString hostOfEntry(std::size_t index) const;
    // The index of the first entry not yet retired, and the next index to be given.
    std::size_t firstHeld() const { return m_firstHeld; }
    std::size_t nextIndex() const { return m_firstHeld + m_held.size(); }
    std::size_t waitingCount() const { return m_waitingCount; }
    // Forgets the front entry, whose page has gone out.
    void retireFront();

    // What a state file keeps, and where a crawl resumes from it.
    const QSet<QString> &seenAddresses() const { return m_seen; }
    const QSet<QString> &landedAddresses() const { return m_landed; }
    std::vector<CrawlEntry> heldEntries() const { return {m_held.begin(), m_held.end()}; }
    void restore(std::size_t firstHeld, QSet<QString> seen, QSet<QString> landed,
                 const std::vector<CrawlEntry> &held);

private:
    void addWaiting(std::size_t index);

    std::size_t m_maxPages;
    std::size_t m_firstHeld = 0;
    std::deque<CrawlEntry> m_held;
    QSet<QString> m_seen;
    QSet<QString> m_landed;
    std::map<QString, std::set<std::size_t>> m_waiting;
    std::size_t m_waitingCount = 0;
};

} // namespace anchortrawler::companion::crawl
