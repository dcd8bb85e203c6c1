#include "companion/run/ForcedEndCleanup.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace anchortrawler::companion {

namespace {

std::vector<ForcedEndCleanup *> &registered() {
    static std::vector<ForcedEndCleanup *> cleanups;
    return cleanups;
}

} // namespace

ForcedEndCleanup::ForcedEndCleanup(std::function<void()> cleanup)
    : m_cleanup(std::move(cleanup)) {
    registered().push_back(this);
}

ForcedEndCleanup::~ForcedEndCleanup() {
    auto &cleanups = registered();
    cleanups.erase(std::remove(cleanups.begin(), cleanups.end(), this), cleanups.end());
}

void ForcedEndCleanup::runAll() {
    // Taken out first, so that a cleanup that ends up here again runs nothing twice.
    std::vector<ForcedEndCleanup *> cleanups;
    std::swap(cleanups, registered());
    for (auto at = cleanups.rbegin(); at != cleanups.rend(); ++at) {
        if ((*at)->m_cleanup)
            (*at)->m_cleanup();
    }
}

} // namespace anchortrawler::companion
