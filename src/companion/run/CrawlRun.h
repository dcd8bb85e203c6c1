#pragma once

#include "companion/core/CookieJar.h"
#include "companion/crawl/CrawlFrontier.h"
#include "companion/crawl/CrawlScope.h"
#include "companion/crawl/HostManners.h"
#include "companion/crawl/RobotsRules.h"
#include "companion/run/AddressRun.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/LinkFilter.h"
#include "companion/run/PageEngine.h"
#include "companion/run/StdoutSink.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QTimer>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace anchortrawler::companion {

class PageJob;
class SiteFiles;

// The run of --crawl: the addresses given are the seeds, and every page read adds the links in its
// scope to the frontier, which is read breadth first. Pages load as the manners allow (-j at once in
// all, --per-host of one host, --delay apart, paused after 429 and 503) but go out in the frontier's
// order, and only then are their links taken in, so the order is the same in every run of the same
// site. With --state the frontier and the seen set are kept in a file every few seconds and when the
// run ends for any reason the program survives.
class CrawlRun : public AddressRun {
    Q_OBJECT

public:
    CrawlRun(const DumpOptions &options, std::unique_ptr<PageEngine> engine, QObject *parent = nullptr);
    ~CrawlRun() override;

    void start() override;
    int exitStatus() const override;

private:
    // An address a page's link (or a seed, or a sitemap) names, waiting to be taken in; a sitemap
    // to read waits in the same line, so that what it lists comes in its place.
    struct Candidate {
        crawl::CrawlEntry entry;
        bool isSitemap = false;
        bool isSeed = false;
    };

    bool prepare();
    void refuse(const QString &message);
    void takeInCandidates();
    void readSitemap(const Candidate &sitemap);
    // The host's robots.txt, fetched first when it is not known yet (and then false).
    const crawl::RobotsRules *robotsFor(const QUrl &address);
    void pump();
    void startPage(std::size_t index);
    void pageFinished(std::size_t index);
    void releaseDue();
    void releasePage(std::size_t index, PageJob *page);
    void reportProgress() const;
    void finishIfDone();
    void saveState();
    QByteArray fingerprint() const;
    qint64 now() const { return m_clock.elapsed(); }

    // Declared first, so it goes after the pages it made.
    std::unique_ptr<PageEngine> m_engine;
    CookieJar m_cookieJar; // the pages' cookies, for --cookie-jar
    const DumpOptions &m_options;
    const CrawlOptions &m_crawl;
    StdoutSink m_sink;
    // What is printed of each page; the crawl follows every link it found.
    LinkFilter m_filter;
    std::optional<crawl::CrawlScope> m_scope;
    crawl::CrawlFrontier m_frontier;
    crawl::HostManners m_manners;
    SiteFiles *m_siteFiles = nullptr;
    QElapsedTimer m_clock;
    QTimer m_wake;
    QTimer m_saveTimer;
    std::deque<Candidate> m_candidates;
    bool m_fetching = false; // a robots.txt or sitemap the candidates wait for
    QHash<QString, crawl::RobotsRules> m_robots;
    QStringList m_seeds;
    QSet<QString> m_roots;
    std::map<std::size_t, PageJob *> m_loadingPages;
    std::map<std::size_t, PageJob *> m_finishedPages;
    std::map<std::size_t, int> m_tries;
    std::set<QString> m_sitemapsRead;
    std::size_t m_failed = 0;
    int m_status = -1; // set once the run has ended, or was refused
    bool m_outputLost = false;
    bool m_stateDirty = false;
    bool m_finished = false;
};

} // namespace anchortrawler::companion
