#pragma once

#include "companion/chromium/ReadScripts.h"
#include "companion/core/OrderedRelease.h"
#include "companion/run/AddressRun.h"
#include "companion/run/DumpOptions.h"
#include "companion/run/StdoutSink.h"
#include "harvesting/RunHeader.h"

#include <QString>
#include <memory>
#include <vector>

namespace anchortrawler::companion::chromium {

class ChromiumEngine;
class ChromiumPageDump;

// The run over all addresses on the headless shell: up to `jobs` pages at once, each in a browser
// context of its own, each page's block out whole and in the order of the addresses. When the
// engine goes away mid-run, the pages in flight fail with the reason, a new engine is started and
// the rest are read with it; an engine that cannot start at all fails the pages left.
class ChromiumDumpRun : public AddressRun {
    Q_OBJECT

public:
    ChromiumDumpRun(const DumpOptions &options, QObject *parent = nullptr);
    ~ChromiumDumpRun() override;

    void start() override;
    int exitStatus() const override;

private:
    void startEngine();
    void engineReady();
    void engineEnded(const QString &reason);
    void startNext();
    void pageFinished(std::size_t index);
    void failUnstarted(const QString &reason);
    void release(std::size_t index, const DumpedPage &page);

    const DumpOptions &m_options;
    ReadScripts m_scripts;
    QString m_secret;
    QString m_requestKey;
    harvesting::DateTimeFormats m_formats;
    StdoutSink m_sink;
    OrderedRelease m_release;
    std::vector<ChromiumPageDump *> m_pages;
    // Engines that went away stay until the run ends: pages that were on them may still be going.
    std::vector<std::unique_ptr<ChromiumEngine>> m_engines;
    std::size_t m_nextToStart = 0;
    int m_loading = 0;
    bool m_someFailed = false;
};

} // namespace anchortrawler::companion::chromium
