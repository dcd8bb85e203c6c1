#pragma once

#include "companion/core/Cookie.h"

#include <QString>
#include <memory>
#include <vector>

namespace anchortrawler::companion {

class PageJob;

// The engine a run reads its pages with: it makes one job per address, which the run starts when a
// slot is free and lets go once the job has finished.
class PageEngine {
public:
    virtual ~PageEngine() = default;

    virtual std::unique_ptr<PageJob> createJob(const QString &address) = 0;
    // For the cookie jar at the end of the run: the cookies the engine holds beyond those its pages
    // gave as they finished (an engine whose pages share one profile gives them here).
    virtual std::vector<Cookie> cookiesAtEnd() const = 0;
};

} // namespace anchortrawler::companion
