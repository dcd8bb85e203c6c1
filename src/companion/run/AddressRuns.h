#pragma once

#include "companion/run/AddressRun.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/PageEngine.h"

#include <memory>

namespace anchortrawler::companion {

// The run the command line asks for on `engine`: a crawl from the addresses with --crawl, otherwise
// the addresses read one by one.
std::unique_ptr<AddressRun> createAddressRun(const DumpOptions &options, std::unique_ptr<PageEngine> engine);

} // namespace anchortrawler::companion
