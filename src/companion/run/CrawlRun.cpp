/*
 * Crawls from the seeds in an order that does not depend on which page loads first. Addresses wait
 * in m_candidates until takeInCandidates() has checked them against scope, robots.txt and the seen
 * set and offered them to the frontier. pump() starts pages from there, pageFinished() parks each
 * result, and releaseDue() prints the results strictly by index and queues their links as new
 * candidates. Everything is driven by callbacks from the event loop, and a single fetch of a
 * robots.txt or sitemap, marked by m_fetching, holds up the whole candidate line. The run ends in
 * finishIfDone(), once no stage holds any work.
 */
#include "companion/run/CrawlRun.h"

#include "companion/core/ExitStatus.h"
#include "companion/core/LinkWriter.h"
#include "companion/crawl/CrawlAddress.h"
#include "companion/crawl/CrawlState.h"
#include "companion/crawl/PublicSuffixList.h"
#include "companion/crawl/RetryAfter.h"
#include "companion/crawl/SitemapDocument.h"
#include "companion/run/CookieJarFile.h"
#include "companion/run/DumpCommandLine.h"
#include "companion/run/ErrorOutput.h"
#include "companion/run/PageJob.h"
#include "companion/run/SiteFiles.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <unistd.h>
#include <utility>

namespace anchortrawler::companion {

namespace {

// The timer writes the state only when m_stateDirty is set, so an idle crawl does not rewrite its
// file.
constexpr int kSaveEveryMs = 3000;
// RFC 9309 asks a crawler to read at least 500 KiB of a robots.txt.
constexpr qint64 kMostRobotsBytes = 512 * 1024;
// sitemaps.org: a sitemap holds at most 50 MB, an index at most 50,000 sitemaps.
constexpr qint64 kMostSitemapBytes = 50 * 1024 * 1024;
// Bounds the distinct sitemaps read in one run, since an index may list further indexes.
constexpr std::size_t kMostSitemaps = 1000;
// Pages that have finished but wait for an earlier one to go out are held in memory: this many
// past the first one waiting, with at least kLeastLead and kLeadPerJob for each job.
constexpr std::size_t kLeastLead = 64;
// With -j 1 the lead is max(64, 16) = 64 pages, with -j 8 it is max(64, 128) = 128.
constexpr std::size_t kLeadPerJob = 16;

QString line(const QString &text) {
    // The text may quote an address of a page's.
    return QStringLiteral("%1: %2\n").arg(QLatin1String(kProgramName), withControlsEncoded(text));
}

// Serves as the key of m_robots and as the front part of the robots.txt and sitemap addresses, so
// both uses have to agree on one form.
QString originOf(const QUrl &address) {
    return crawl::crawlKey(address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery));
}

// The part of an address that robots.txt rules are matched against, percent-encoded: a path "/a b"
// with the query q=1 becomes "/a%20b?q=1".
QString pathAndQueryOf(const QUrl &address) {
    QString text = address.path(QUrl::FullyEncoded);
    if (address.hasQuery())
        text += QLatin1Char('?') + address.query(QUrl::FullyEncoded);
    return text;
}

// These words go into the fingerprint, so changing one makes the state files of earlier crawls
// with that scope look like another crawl's.
QString scopeName(crawl::ScopeKind kind) {
    switch (kind) {
    case crawl::ScopeKind::Host:
        return QStringLiteral("host");
    case crawl::ScopeKind::Site:
        return QStringLiteral("site");
    case crawl::ScopeKind::Prefix:
        return QStringLiteral("prefix");
    }
    return {};
}

// Too Many Requests and Service Unavailable: the page is tried again after a pause instead of
// counting as failed at once.
bool asksToWait(int status) {
    return status == 429 || status == 503;
}

} // namespace

// m_options and m_crawl are references into the caller's options, which therefore have to outlive
// the run. Nothing is loaded before start().
CrawlRun::CrawlRun(const DumpOptions &options, std::unique_ptr<PageEngine> engine, QObject *parent)
    : AddressRun(parent)
    , m_engine(std::move(engine))
    , m_options(options)
    , m_crawl(options.crawl)
    , m_filter(options.filters)
    , m_frontier(static_cast<std::size_t>(options.crawl.maxPages))
    , m_manners(options.crawl.perHost, options.crawl.delayMilliseconds) {
    m_clock.start();
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &CrawlRun::pump);
    m_saveTimer.setInterval(kSaveEveryMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        if (m_stateDirty)
            saveState();
    });
}

// The pages are owned through the raw pointers in the two maps and are deleted here, while
// m_engine still exists. A refused run must not save: its state file may belong to another crawl
// and would be overwritten.
CrawlRun::~CrawlRun() {
    // Also when a signal ends the run: every page printed so far is kept as printed.
    if (m_status != kExitUsage)
        saveState();
    for (auto &[index, page] : m_loadingPages)
        delete page;
    for (auto &[index, page] : m_finishedPages)
        delete page;
}

// Ends the run before it begins. The signal is queued, so it is emitted from the event loop after
// start() has returned, and m_status tells start() to stop.
void CrawlRun::refuse(const QString &message) {
    writeError(line(message));
    m_status = kExitUsage;
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

// Identifies a crawl by its seeds and by the choices that decide which pages belong to it. The
// page limit, the per-host limit and the delay are left out, so they may differ when a crawl is
// continued.
QByteArray CrawlRun::fingerprint() const {
    return crawl::crawlFingerprint(m_seeds, {QString::number(m_crawl.depth), scopeName(m_crawl.scope),
                                             m_crawl.scopeMatch, m_crawl.scopeExclude,
                                             m_crawl.obeyRobots ? QStringLiteral("robots") : QString(),
                                             m_crawl.sitemap ? QStringLiteral("sitemap") : QString()});
}

// Returns true only for a crawl that starts afresh. False means either that a saved crawl was
// restored or that the run was refused, and start() tells these apart by m_status.
bool CrawlRun::prepare() {
    crawl::PublicSuffixList suffixes;
    if (m_crawl.scope == crawl::ScopeKind::Site) {
        QString error;
        std::optional<crawl::PublicSuffixList> loaded =
            crawl::PublicSuffixList::load(QString::fromLatin1(crawl::PublicSuffixList::kDebianPath), error);
        if (!loaded) {
            refuse(QStringLiteral("--scope site needs Debian's publicsuffix package: %1").arg(error));
            return false;
        }
        suffixes = std::move(*loaded);
    }
    // saveState() takes an empty m_scope as the sign that there is nothing worth saving yet, so
    // this has to come before the state file is looked at.
    m_scope.emplace(m_crawl.scope, QRegularExpression(m_crawl.scopeMatch),
                    QRegularExpression(m_crawl.scopeExclude), std::move(suffixes));
    for (const QString &given : m_options.addresses) {
        // fromUserInput() completes a short form such as "example.org" to an http address. An
        // address that cannot be crawled counts as a failure, but the other seeds go on.
        const QUrl seed = crawl::crawlAddress(QUrl::fromUserInput(given));
        if (!seed.isValid()) {
            writePageLine(given, QStringLiteral("not an http or https address, so not crawled"));
            ++m_failed;
            continue;
        }
        m_seeds << crawl::crawlKey(seed);
        m_roots.insert(crawl::crawlKey(seed));
    }
    // A named file that does not exist yet is no error: the crawl starts afresh and the first save
    // creates it.
    if (m_crawl.stateFile.isEmpty() || !QFile::exists(m_crawl.stateFile))
        return true;
    QFile file(m_crawl.stateFile);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(
            QStringLiteral("cannot read the state file %1: %2").arg(m_crawl.stateFile, file.errorString()));
        return false;
    }
    const crawl::CrawlStateRead read = crawl::CrawlState::fromText(file.readAll());
    switch (read.outcome) {
    case crawl::CrawlStateRead::Outcome::NotAState:
        refuse(QStringLiteral("%1 is not a crawl's state file; name a new file or one a crawl wrote")
                   .arg(m_crawl.stateFile));
        return false;
    case crawl::CrawlStateRead::Outcome::Damaged:
        refuse(QStringLiteral("the state file %1 is damaged (%2); remove it to crawl afresh")
                   .arg(m_crawl.stateFile, read.problem));
        return false;
    case crawl::CrawlStateRead::Outcome::Read:
        break;
    }
    const crawl::CrawlState &state = read.state;
    // fingerprint() reads m_seeds, so the comparison is only right after the loop above has filled
    // it.
    if (state.fingerprint != fingerprint()) {
        refuse(QStringLiteral("the state file %1 is another crawl's (other addresses, depth, scope or "
                              "robots.txt and sitemap choices); name another file")
                   .arg(m_crawl.stateFile));
        return false;
    }
    m_failed += state.failed;
    m_frontier.restore(state.printed, state.seen, state.landed, state.held);
    for (const QString &root : state.roots)
        m_roots.insert(root);
    // The file has no field for the kind of a candidate: a depth below 0 marks a sitemap, as
    // saveState() writes it.
    for (const crawl::CrawlEntry &pending : state.pending)
        m_candidates.push_back({pending, pending.depth < 0, false});
    return false;
}

void CrawlRun::start() {
    const bool fresh = prepare();
    if (m_status == kExitUsage)
        return;
    // Done after prepare(), because a restored state adds the roots that redirected seeds brought
    // in during the earlier run.
    for (const QString &root : std::as_const(m_roots))
        m_scope->addRoot(QUrl(root));
    if (!m_crawl.obeyRobots)
        writeError(
            line(QStringLiteral("--ignore-robots: the hosts' robots.txt is neither fetched nor obeyed")));
    if (m_crawl.sitemap || m_crawl.obeyRobots)
        m_siteFiles = new SiteFiles(m_options.timeoutMilliseconds, m_options.proxy, this);
    // A restored crawl already has its candidates from the file. A fresh one queues the seeds
    // first, at depth 0, and then one sitemap for each seed, at depth -1. Two seeds of one host
    // name the same sitemap twice; takeInCandidates() drops the second.
    if (fresh) {
        for (const QString &seed : std::as_const(m_seeds))
            m_candidates.push_back({{seed, 0, {}}, false, true});
        if (m_crawl.sitemap) {
            for (const QString &seed : std::as_const(m_seeds)) {
                const QString sitemap = originOf(QUrl(seed)) + QStringLiteral("/sitemap.xml");
                m_candidates.push_back({{sitemap, -1, {}}, true, false});
            }
        }
    }
    if (!m_crawl.stateFile.isEmpty())
        m_saveTimer.start();
    takeInCandidates();
}

// Returns the rules at once when the origin is known. Otherwise it starts the fetch and returns
// null; the callback stores rules whatever the answer was and calls takeInCandidates(), which then
// finds them for the same candidate. The pointer leads into m_robots, so use it before anything
// else is inserted there.
const crawl::RobotsRules *CrawlRun::robotsFor(const QUrl &address) {
    const QString origin = originOf(address);
    if (const auto it = m_robots.constFind(origin); it != m_robots.cend())
        return &*it;
    m_fetching = true;
    m_siteFiles->fetch(
        QUrl(origin + QStringLiteral("/robots.txt")), kMostRobotsBytes,
        [this, origin](const SiteFiles::Answer &answer) {
            m_fetching = false;
            if (answer.status >= 200 && answer.status < 300) {
                m_robots.insert(origin, crawl::RobotsRules::parse(QString::fromUtf8(answer.body),
                                                                  QLatin1String(kProgramName)));
            } else if (answer.status >= 400 && answer.status < 500) {
                // A 4xx answer counts as having no robots.txt, so nothing is forbidden.
                m_robots.insert(origin, crawl::RobotsRules::allowAll());
            } else {
                // RFC 9309: a robots.txt that cannot be had forbids the whole host.
                writeError(line(QStringLiteral("%1/robots.txt could not be read (%2), so none of "
                                               "its host's pages is read")
                                    .arg(origin, answer.status == 0
                                                     ? answer.error
                                                     : QStringLiteral("HTTP status %1").arg(answer.status))));
                // Storing the refusal keeps the origin from being asked, and the message from
                // being written, again for every further address. m_robots is not part of the
                // saved state, so a continued crawl asks anew.
                m_robots.insert(origin, crawl::RobotsRules::disallowAll());
            }
            takeInCandidates();
        });
    return nullptr;
}

// The sitemap stays at the front of m_candidates until its answer is there, so a save in the
// meantime still contains it. m_fetching keeps takeInCandidates() from moving the line, and
// releasePage() only appends, so the front is still this sitemap when the callback runs.
void CrawlRun::readSitemap(const Candidate &sitemap) {
    m_fetching = true;
    m_siteFiles->fetch(
        QUrl(sitemap.entry.address), kMostSitemapBytes, [this](const SiteFiles::Answer &answer) {
            m_fetching = false;
            const Candidate read = m_candidates.front();
            m_candidates.pop_front();
            if (answer.status < 200 || answer.status >= 300) {
                // Many hosts have no sitemap, so a 404 passes without a word. The other failures
                // are reported but do not add to m_failed, so they leave the exit status alone.
                if (answer.status != 404)
                    writePageLine(
                        read.entry.address,
                        answer.status == 0
                            ? answer.error
                            : QStringLiteral("HTTP status %1, sitemap not read").arg(answer.status));
                return takeInCandidates();
            }
            const crawl::SitemapDocument document = crawl::SitemapDocument::parse(answer.body);
            // What it lists takes its place, in its order.
            std::vector<Candidate> listed;
            // Pages start at depth 0 and carry the sitemap's address as their origin, which tells
            // releasePage() that they are not seeds. They are not marked as seeds either, so the
            // scope applies to them.
            for (const QString &location : document.locations)
                listed.push_back(
                    {{location, document.isIndex ? -1 : 0, read.entry.address}, document.isIndex, false});
            m_candidates.insert(m_candidates.begin(), listed.begin(), listed.end());
            takeInCandidates();
        });
}

// Works through the line from the front and stops at the first candidate that needs a fetch; the
// fetch's callback calls this again. Keeping to the front is what makes the order of the frontier
// repeatable, even if later candidates could be decided sooner. While a fetch is under way the
// loop is skipped and only pump() runs.
void CrawlRun::takeInCandidates() {
    while (!m_fetching && !m_candidates.empty()) {
        const Candidate &candidate = m_candidates.front();
        const QUrl address = crawl::crawlAddress(QUrl(candidate.entry.address));
        const QString key = crawl::crawlKey(address);
        // Seeds and sitemaps are exempt from the scope, and sitemaps also from the test for files
        // that are no pages. Sitemaps have their own limit and are never offered to the frontier.
        const bool wanted = address.isValid() && !m_frontier.seen(key) &&
                            (candidate.isSeed || candidate.isSitemap || m_scope->contains(address)) &&
                            (candidate.isSitemap || !crawl::namesNonPageFile(address)) &&
                            (!candidate.isSitemap || m_sitemapsRead.size() < kMostSitemaps);
        if (!wanted) {
            m_candidates.pop_front();
            continue;
        }
        if (m_crawl.obeyRobots) {
            const crawl::RobotsRules *rules = robotsFor(address);
            if (!rules)
                return; // it comes back here once the host's robots.txt is known
            if (!rules->allows(pathAndQueryOf(address))) {
                // A forbidden seed was asked for by the user, so it is reported and counts as
                // failed. A forbidden link is just dropped.
                if (candidate.isSeed) {
                    writePageLine(key, QStringLiteral("robots.txt forbids it (--ignore-robots reads it)"));
                    ++m_failed;
                }
                m_candidates.pop_front();
                continue;
            }
        }
        if (candidate.isSitemap) {
            // Marked as read before the fetch, so sitemaps that list each other cannot keep the
            // crawl going round.
            if (m_sitemapsRead.insert(key).second)
                return readSitemap(candidate);
            m_candidates.pop_front();
            continue;
        }
        // Copied before the pop, which destroys the element that candidate refers to. The address
        // becomes its key, so that the frontier and the seen test use the same form.
        crawl::CrawlEntry entry = candidate.entry;
        entry.address = key;
        m_candidates.pop_front();
        if (m_frontier.offer(std::move(entry)))
            m_stateDirty = true;
    }
    pump();
}

// Starts as many pages as jobs, manners and lead allow, then sets the timer for the next host that
// becomes ready. It may be called after any change, since it starts nothing when nothing may
// start. Once output is lost it does nothing more.
void CrawlRun::pump() {
    if (m_finished || m_outputLost)
        return;
    const qint64 time = now();
    const std::size_t lead = std::max(kLeastLead, kLeadPerJob * static_cast<std::size_t>(m_options.jobs));
    while (static_cast<int>(m_loadingPages.size()) < m_options.jobs) {
        // The bound counts from the first page not yet out, so one slow page cannot let an
        // unlimited number of finished ones pile up behind it.
        const std::optional<std::size_t> next =
            m_frontier.takeNext([&](const QString &host) { return m_manners.mayStart(host, time); },
                                m_frontier.firstHeld() + lead);
        if (!next)
            break;
        startPage(*next);
    }
    // A host that waits for its delay or pause wakes the run when it may go on.
    std::optional<qint64> wake;
    // Only times still ahead count, and the earliest wins: at 5000, with hosts ready at 5400 and
    // 7000, the timer runs 400 milliseconds. With all jobs busy no timer is set, because the next
    // pageFinished() pumps anyway.
    for (const QString &host : m_frontier.waitingHosts()) {
        const std::optional<qint64> at = m_manners.readyAt(host);
        if (at && *at > time)
            wake = wake ? std::min(*wake, *at) : *at;
    }
    if (wake && static_cast<int>(m_loadingPages.size()) < m_options.jobs)
        m_wake.start(static_cast<int>(*wake - time));
    finishIfDone();
}

// Takes the job over from the engine's unique_ptr; from here m_loadingPages owns it. The map entry
// and the connection come before start(), and the queued connection keeps pageFinished() from
// running inside pump()'s loop or inside the job's own call.
void CrawlRun::startPage(std::size_t index) {
    const crawl::CrawlEntry &entry = m_frontier.entry(index);
    m_manners.started(m_frontier.hostOfEntry(index), now());
    PageJob *page = m_engine->createJob(entry.address).release();
    m_loadingPages[index] = page;
    connect(
        page, &PageJob::finished, this, [this, index] { pageFinished(index); }, Qt::QueuedConnection);
    page->start();
}

// Frees the job's slot, then either puts the address back for another try or parks the page for
// releaseDue(). Cookies are taken first, so those of an answer that is tried again are kept too.
void CrawlRun::pageFinished(std::size_t index) {
    PageJob *page = m_loadingPages.at(index);
    m_cookieJar.take(page->cookies());
    m_loadingPages.erase(index);
    const QString host = m_frontier.hostOfEntry(index);
    m_manners.finished(host);
    int &tries = m_tries[index];
    // The index goes back to the frontier unchanged, so the retried page keeps its place in the
    // output. When the tries are used up, the page goes on as an ordinary failure.
    if (asksToWait(page->failedStatus()) && tries < crawl::HostManners::kMostRetries) {
        ++tries;
        m_manners.pause(host, now(), tries,
                        crawl::retryAfterMilliseconds(page->retryAfter(), QDateTime::currentDateTimeUtc()));
        page->deleteLater();
        m_frontier.putBack(index);
        return pump();
    }
    m_tries.erase(index);
    m_finishedPages[index] = page;
    // Releasing comes before pumping because it moves firstHeld() on, and with it the range pump()
    // may start from. The pump is needed even if nothing was released, as a job has become free.
    releaseDue();
    pump();
}

// Prints from the first held index on and stops at the first gap: with 5 and 6 finished and 4
// still loading nothing goes out, and when 4 arrives all three do.
void CrawlRun::releaseDue() {
    while (!m_outputLost && m_frontier.firstHeld() < m_frontier.nextIndex()) {
        const std::size_t index = m_frontier.firstHeld();
        const auto it = m_finishedPages.find(index);
        if (it == m_finishedPages.end())
            return;
        PageJob *page = it->second;
        m_finishedPages.erase(it);
        releasePage(index, page);
        page->deleteLater();
    }
}

// Handles one page whose turn has come: prints it or reports its failure, then retires it and
// queues its links. The links are gathered first and queued only after the page has been retired,
// so a page that did not go out whole leaves none behind.
void CrawlRun::releasePage(std::size_t index, PageJob *page) {
    const crawl::CrawlEntry entry = m_frontier.entry(index);
    for (const QString &notice : page->notices())
        writePageLine(entry.address, notice);
    std::vector<Candidate> links;
    if (page->isDownload()) {
        // Listed on the page that linked it, and not read.
    } else if (!page->failure().isEmpty()) {
        ++m_failed;
        writePageLine(entry.address, page->failure());
    } else {
        // The address the page ended at, after redirects, is what counts for scope, duplicates and
        // the origin of its links.
        const QUrl landed = crawl::crawlAddress(QUrl(QString::fromStdU16String(page->result().page)));
        const QString landedKey = landed.isValid() ? crawl::crawlKey(landed) : entry.address;
        if (entry.depth == 0 && entry.from.isEmpty() && !m_roots.contains(landedKey)) {
            // A seed that redirects takes its scope along.
            m_roots.insert(landedKey);
            m_scope->addRoot(QUrl(landedKey));
        }
        // A link that redirects out of the scope is neither printed nor followed, and it is not a
        // failure.
        if (landed.isValid() && !m_scope->contains(landed) && entry.depth > 0) {
            if (m_crawl.progress)
                writePageLine(entry.address, QStringLiteral("led out of the scope to %1").arg(landedKey));
        } else if (m_frontier.land(landedKey)) {
            DumpedPage out = page->result();
            out.crawlPlace = CrawlPlace{entry.depth, entry.from.toStdU16String()};
            if (m_options.filters.any()) {
                // The filter works on a copy, since the loop below still needs the links that it
                // removes.
                DumpedPage printed = out;
                m_filter.apply(printed);
                m_sink.write(writePage(printed, m_options.format));
            } else {
                m_sink.write(writePage(out, m_options.format));
            }
            if (StdoutSink::givenUp()) {
                // This page did not go out whole: it stays in the frontier for the next run.
                m_outputLost = true;
                return;
            }
            // With --depth 2 the pages at depths 0 and 1 pass their links on, and those at depth 2
            // are only printed.
            if (entry.depth < m_crawl.depth) {
                for (const DumpedLink &link : out.links) {
                    // A media address is no page to crawl.
                    if (link.details && link.details->isMedia())
                        continue;
                    links.push_back(
                        {{QString::fromStdU16String(link.url), entry.depth + 1, landedKey}, false, false});
                }
            }
        }
    }
    m_frontier.retireFront();
    m_stateDirty = true;
    // Appending at the end makes the crawl breadth first: the links of this page wait behind those
    // of the pages before it.
    m_candidates.insert(m_candidates.end(), links.begin(), links.end());
    reportProgress();
    takeInCandidates();
}

// The frontier figure adds the candidates still to be checked: with 3 pages out, 10 taken in and 5
// candidates it shows 10 - 3 + 5 = 12. Duplicates and addresses out of scope are among them, so it
// can drop by more than the pages read.
void CrawlRun::reportProgress() const {
    static const bool terminal = ::isatty(STDERR_FILENO) == 1;
    if (!m_crawl.progress && !terminal)
        return;
    writeError(line(QStringLiteral("crawl: %1 read, %2 in the frontier, %3 failed")
                        .arg(m_frontier.firstHeld())
                        .arg(m_frontier.nextIndex() - m_frontier.firstHeld() + m_candidates.size())
                        .arg(m_failed)));
}

void CrawlRun::finishIfDone() {
    // Every stage has to be empty: the fetch, the candidates, the loading pages and the indexes
    // not yet released. m_finished lets the ending happen once, although pump() may come here
    // again.
    if (m_finished || m_fetching || !m_candidates.empty() || !m_loadingPages.empty() ||
        m_frontier.firstHeld() < m_frontier.nextIndex())
        return;
    m_finished = true;
    m_status = m_failed > 0 ? kExitSomePageFailed : kExitAllGathered;
    // The engine's last cookies are taken after those of all pages. A cookie file that cannot be
    // written turns even a crawl without failures into a failed one.
    if (!m_options.cookieJar.isEmpty()) {
        m_cookieJar.take(m_engine->cookiesAtEnd());
        if (!writeCookieJarFile(m_options.cookieJar, m_cookieJar.cookies()))
            m_status = kExitSomePageFailed;
    }
    saveState();
    m_saveTimer.stop();
    QMetaObject::invokeMethod(
        this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void CrawlRun::saveState() {
    if (m_crawl.stateFile.isEmpty() || !m_scope)
        return;
    crawl::CrawlState state;
    state.fingerprint = fingerprint();
    state.printed = m_frontier.firstHeld();
    state.failed = m_failed;
    state.seen = m_frontier.seenAddresses();
    state.landed = m_frontier.landedAddresses();
    state.held = m_frontier.heldEntries();
    state.roots = m_roots;
    // Written from front to back, so a continued crawl takes the candidates in the same order.
    for (const Candidate &candidate : m_candidates) {
        crawl::CrawlEntry pending = candidate.entry;
        if (candidate.isSitemap)
            pending.depth = -1;
        state.pending.push_back(pending);
    }
    const QString error = state.writeTo(m_crawl.stateFile);
    if (!error.isEmpty())
        writeError(line(QStringLiteral("cannot write the state file %1: %2").arg(m_crawl.stateFile, error)));
    m_stateDirty = false;
}

// Before the run has ended m_status is -1, and the failures counted so far decide.
int CrawlRun::exitStatus() const {
    if (m_status >= 0)
        return m_status;
    return m_failed > 0 ? kExitSomePageFailed : kExitAllGathered;
}

} // namespace anchortrawler::companion
