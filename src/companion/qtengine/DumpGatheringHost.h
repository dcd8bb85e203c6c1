#pragma once

#include "companion/core/FrameAttribution.h"
#include "harvesting/GatheringRun.h"
#include "harvesting/RunHeader.h"

#include <memory>

namespace anchortrawler::engine {
class PageReader;
}

namespace anchortrawler::companion {

// Hosts the window's two gathering runs over a page without a window: the lines go to a list of
// their own, the page is read through its reader, and the top document is traced so that each line
// of the frame walk keeps its frame.
class DumpGatheringHost : public harvesting::GatheringHost {
public:
    DumpGatheringHost(engine::PageReader &reader, const harvesting::DateTimeFormats &formats);

    const harvesting::Lines &lines() const { return m_lines; }
    const FrameTrace &trace() const { return *m_trace; }

    // A run here always starts with a loaded page, so the box is never asked for.
    void showPageNotLoaded() override {}
    std::u16string runHeaderLine() override;
    void appendLines(harvesting::Lines lines) override;
    automation::AutomationValue browserObject() override;
    automation::AutomationValue browserDocument() override;

private:
    engine::PageReader &m_reader;
    const harvesting::DateTimeFormats &m_formats;
    harvesting::Lines m_lines;
    std::shared_ptr<FrameTrace> m_trace = std::make_shared<FrameTrace>();
};

} // namespace anchortrawler::companion
