#pragma once

#include "companion/core/CookieJar.h"
#include "companion/core/OrderedRelease.h"
#include "companion/run/AddressRun.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/LinkFilter.h"
#include "companion/run/PageEngine.h"
#include "companion/run/StdoutSink.h"

#include <memory>
#include <optional>
#include <vector>

namespace anchortrawler::companion {

class PageJob;

// The run over all addresses on an engine that makes one job per address: up to `jobs` pages load
// at once.
class DumpRun : public AddressRun {
    Q_OBJECT

public:
    DumpRun(const DumpOptions &options, std::unique_ptr<PageEngine> engine, QObject *parent = nullptr);
    ~DumpRun() override;

    void start() override;
    int exitStatus() const override;

private:
    void startNext();
    void pageFinished(std::size_t index);
    // The pages' cookies into --cookie-jar's file, replaced whole; a failure says why and fails the run.
    void writeCookieJar();

    // Declared first, so it goes after the pages it made.
    std::unique_ptr<PageEngine> m_engine;
    const DumpOptions &m_options;
    StdoutSink m_sink;
    LinkFilter m_filter;
    OrderedRelease m_release;
    CookieJar m_cookieJar;
    // The finished pages waiting for those before them: the filters of the run see them in order.
    std::vector<std::optional<DumpedPage>> m_finished;
    std::vector<PageJob *> m_pages;
    std::size_t m_nextToStart = 0;
    int m_loading = 0;
    bool m_someFailed = false;
};

} // namespace anchortrawler::companion
