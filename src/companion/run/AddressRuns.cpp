/*
 * Picks the kind of run by the crawl switch alone and hands it ownership of the engine, whichever
 * engine that is.
 */
#include "companion/run/AddressRuns.h"

#include "companion/run/CrawlRun.h"
#include "companion/run/DumpRun.h"

#include <utility>

namespace anchortrawler::companion {

std::unique_ptr<AddressRun> createAddressRun(const DumpOptions &options, std::unique_ptr<PageEngine> engine) {
    if (options.crawl.enabled)
        return std::make_unique<CrawlRun>(options, std::move(engine));
    return std::make_unique<DumpRun>(options, std::move(engine));
}

} // namespace anchortrawler::companion
