#pragma once

#include <QString>
#include <memory>

namespace anchortrawler::companion {

class PageJob;

// The engine a run reads its pages with: it makes one job per address, which the run starts when a
// slot is free and lets go once the job has finished.
class PageEngine {
public:
    virtual ~PageEngine() = default;

    virtual std::unique_ptr<PageJob> createJob(const QString &address) = 0;
};

} // namespace anchortrawler::companion
