#pragma once

#include "companion/chromium/ReadScripts.h"
#include "companion/chromium/RequestIdentity.h"
#include "companion/run/PageEngine.h"
#include "harvesting/RunHeader.h"

#include <QString>
#include <memory>
#include <vector>

namespace anchortrawler::companion {
struct DumpOptions;
}

namespace anchortrawler::companion::chromium {

class ChromiumEngine;

// Pages read on the headless shell, each in a browser context of its own. The shell is started
// with the first page and answers asynchronously: pages made before it is ready wait for it. When
// it goes away mid-run, its pages in flight fail with the reason and the next page starts another;
// a shell that cannot start at all fails every page left.
class ChromiumPageEngine : public PageEngine {
public:
    explicit ChromiumPageEngine(const DumpOptions &options);
    ~ChromiumPageEngine() override;

    std::unique_ptr<PageJob> createJob(const QString &address) override;
    // Each page gives its context's cookies as it finishes.
    std::vector<Cookie> cookiesAtEnd() const override;

private:
    ChromiumEngine &currentEngine();

    const DumpOptions &m_options;
    ReadScripts m_scripts;
    RequestIdentity m_identity;
    QString m_secret;
    QString m_requestKey;
    harvesting::DateTimeFormats m_formats;
    qsizetype m_jobsMade = 0;
    // Engines that went away stay as long as this does: pages that were on them may still be going.
    std::vector<std::unique_ptr<ChromiumEngine>> m_engines;
};

} // namespace anchortrawler::companion::chromium
