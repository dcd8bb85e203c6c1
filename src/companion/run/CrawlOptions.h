#pragma once

#include "companion/crawl/CrawlScope.h"

#include <QString>

namespace anchortrawler::companion {

// What --crawl and the options that bound and pace it ask for.
struct CrawlOptions {
    bool enabled = false;
    int depth = 2; // the seeds are depth 0
    int maxPages = 1000;
    crawl::ScopeKind scope = crawl::ScopeKind::Host;
    QString scopeMatch;   // a regular expression an address must match; empty: any
    QString scopeExclude; // one it must not match; empty: none
    bool obeyRobots = true;
    int perHost = 2;
    int delayMilliseconds = 0;
    bool sitemap = false;
    bool progress = false; // a line on stderr per page; also when stderr is a terminal
    QString stateFile;
};

} // namespace anchortrawler::companion
