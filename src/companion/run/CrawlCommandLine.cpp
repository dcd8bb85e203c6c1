/*
 * Describes the crawl options to the command line parser and turns what was parsed into a
 * CrawlOptions. The caller has to add the list from crawlCommandLineOptions() to its parser before
 * parsing; parseCrawlOptions() then builds the same set again and asks the parser about each
 * option, which works because QCommandLineParser looks options up by name. Numbers go through
 * parseCount(), patterns through regexError(). The first bad value ends the reading with its
 * message.
 */
#include "companion/run/CrawlCommandLine.h"

#include "companion/run/CountArgument.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace anchortrawler::companion {

namespace {

// Upper ends of the number options, used both in the range check and in the message, so the two
// cannot disagree. The longest delay is 3600 * 1000 = 3600000 milliseconds, one hour.
constexpr int kMostDepth = 1000;
constexpr int kMostPages = 100000000;
constexpr int kMostPerHost = 64;
constexpr int kMostDelay = 3600 * 1000;

// Every crawl option, with the line --help gives it.
struct CrawlOptionSet {
    QCommandLineOption crawl{QStringLiteral("crawl"),
                             QStringLiteral("follow the pages' links breadth first from the addresses given, "
                                            "each address once")};
    QCommandLineOption depth{QStringLiteral("depth"),
                             QStringLiteral("with --crawl, follow links N steps from the addresses given "
                                            "(default 2)"),
                             QStringLiteral("N")};
    QCommandLineOption maxPages{QStringLiteral("max-pages"),
                                QStringLiteral("with --crawl, take at most N addresses (default 1000)"),
                                QStringLiteral("N")};
    QCommandLineOption scope{
        QStringLiteral("scope"),
        QStringLiteral("with --crawl, follow links within the address's host (the "
                       "default), site (its registrable domain) or prefix (up to its last "
                       "/)"),
        QStringLiteral("KIND")};
    QCommandLineOption scopeMatch{QStringLiteral("scope-match"),
                                  QStringLiteral("with --crawl, follow only addresses that REGEX matches"),
                                  QStringLiteral("REGEX")};
    QCommandLineOption scopeExclude{QStringLiteral("scope-exclude"),
                                    QStringLiteral("with --crawl, follow no address that REGEX matches"),
                                    QStringLiteral("REGEX")};
    QCommandLineOption ignoreRobots{
        QStringLiteral("ignore-robots"),
        QStringLiteral("with --crawl, do not fetch or obey the hosts' robots.txt")};
    QCommandLineOption perHost{QStringLiteral("per-host"),
                               QStringLiteral("with --crawl, load at most N pages of one host at once "
                                              "(default 2)"),
                               QStringLiteral("N")};
    QCommandLineOption delay{QStringLiteral("delay"),
                             QStringLiteral("with --crawl, wait MS milliseconds between two pages' starts on "
                                            "one host"),
                             QStringLiteral("MS")};
    QCommandLineOption sitemap{QStringLiteral("sitemap"),
                               QStringLiteral("with --crawl, also start from the pages that the "
                                              "/sitemap.xml of the addresses' hosts lists")};
    QCommandLineOption progress{QStringLiteral("progress"),
                                QStringLiteral("with --crawl, a line on stderr after each page: read, in "
                                               "the frontier, failed")};
    QCommandLineOption state{QStringLiteral("state"),
                             QStringLiteral("with --crawl, keep the crawl in FILE and continue from it"),
                             QStringLiteral("FILE")};

    // An option missing from this list is neither known to the parser nor refused when --crawl is
    // absent, so a new member has to be added here too.
    QList<QCommandLineOption> all() const {
        return {crawl,        depth,   maxPages, scope,   scopeMatch, scopeExclude,
                ignoreRobots, perHost, delay,    sitemap, progress,   state};
    }
};

// Compiles the pattern just to check it and gives back the error text, or an empty string for a
// good one. The options keep the pattern as text, and CrawlRun compiles it again for its scope.
QString regexError(const QString &option, const QString &pattern) {
    const QRegularExpression expression(pattern);
    if (expression.isValid())
        return {};
    return QStringLiteral("%1 is no regular expression: %2").arg(option, expression.errorString());
}

} // namespace

QList<QCommandLineOption> crawlCommandLineOptions() {
    return CrawlOptionSet().all();
}

// Fields are written as the checks go along, so after an error the earlier options are already in
// place and the caller should drop the whole result.
QString parseCrawlOptions(const QCommandLineParser &parser, CrawlOptions &options) {
    const CrawlOptionSet known;
    options.enabled = parser.isSet(known.crawl);
    if (!options.enabled) {
        // Without --crawl the other crawl options would have no effect, so the first one found is
        // refused by name: --depth 3 alone gives "--depth goes with --crawl". The set also holds
        // --crawl itself, which cannot match here.
        for (const QCommandLineOption &option : known.all()) {
            if (parser.isSet(option))
                return QStringLiteral("--%1 goes with --crawl").arg(option.names().constFirst());
        }
        return {};
    }
    // An option that is not given skips parseCount(), which leaves the default from CrawlOptions
    // in place. Depth may be 0, which reads the seeds and follows none of their links, while
    // --max-pages and --per-host start at 1.
    if (parser.isSet(known.depth) && !parseCount(parser.value(known.depth), 0, kMostDepth, options.depth))
        return QStringLiteral("--depth takes a number from 0 to %1").arg(kMostDepth);
    if (parser.isSet(known.maxPages) &&
        !parseCount(parser.value(known.maxPages), 1, kMostPages, options.maxPages))
        return QStringLiteral("--max-pages takes a number from 1 to %1").arg(kMostPages);
    if (parser.isSet(known.scope)) {
        const QString kind = parser.value(known.scope);
        if (kind == QLatin1String("host"))
            options.scope = crawl::ScopeKind::Host;
        else if (kind == QLatin1String("site"))
            options.scope = crawl::ScopeKind::Site;
        else if (kind == QLatin1String("prefix"))
            options.scope = crawl::ScopeKind::Prefix;
        else
            return QStringLiteral("--scope takes host, site or prefix");
    }
    // An option that was not given yields an empty value, which is a valid pattern, so the check
    // needs no isSet() of its own.
    options.scopeMatch = parser.value(known.scopeMatch);
    if (QString error = regexError(QStringLiteral("--scope-match"), options.scopeMatch); !error.isEmpty())
        return error;
    options.scopeExclude = parser.value(known.scopeExclude);
    if (QString error = regexError(QStringLiteral("--scope-exclude"), options.scopeExclude); !error.isEmpty())
        return error;
    // The flag is negative and the field positive, so robots.txt is obeyed unless --ignore-robots
    // is given.
    options.obeyRobots = !parser.isSet(known.ignoreRobots);
    if (parser.isSet(known.perHost) &&
        !parseCount(parser.value(known.perHost), 1, kMostPerHost, options.perHost))
        return QStringLiteral("--per-host takes a number from 1 to %1").arg(kMostPerHost);
    if (parser.isSet(known.delay) &&
        !parseCount(parser.value(known.delay), 0, kMostDelay, options.delayMilliseconds))
        return QStringLiteral("--delay takes a number of milliseconds from 0 to %1").arg(kMostDelay);
    options.sitemap = parser.isSet(known.sitemap);
    options.progress = parser.isSet(known.progress);
    options.stateFile = parser.value(known.state);
    // An empty stateFile means that no state is kept, so an empty name given on purpose has to be
    // refused here or the crawl would run without saving.
    if (parser.isSet(known.state) && options.stateFile.isEmpty())
        return QStringLiteral("--state takes a file name");
    return {};
}

} // namespace anchortrawler::companion
