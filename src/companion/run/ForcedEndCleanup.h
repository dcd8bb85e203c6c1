#pragma once

#include <functional>

namespace anchortrawler::companion {

// What must not outlive the process when it ends without unwinding its stack: StdoutSink ends it
// at once for a reader that has gone or a write that failed, and no destructor runs then. While
// one of these lives, its cleanup runs before such an end (the latest registered first).
class ForcedEndCleanup {
public:
    explicit ForcedEndCleanup(std::function<void()> cleanup);
    ~ForcedEndCleanup();
    ForcedEndCleanup(const ForcedEndCleanup &) = delete;
    ForcedEndCleanup &operator=(const ForcedEndCleanup &) = delete;

    // Runs every registered cleanup once; called on the main thread just before the end.
    static void runAll();

private:
    std::function<void()> m_cleanup;
};

} // namespace anchortrawler::companion
