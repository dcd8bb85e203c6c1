#pragma once

#include "companion/core/FrameAttribution.h"
#include "harvesting/GatheringRun.h"
#include "harvesting/RunHeader.h"
#include "pagemodel/PageObjects.h"

#include <functional>
#include <memory>

namespace anchortrawler::companion {

// Hosts the window's two gathering runs over a page without a window, on either engine: the lines
// go to a list of their own, every call of the run reads the page's record through its source (one
// record for the whole run), and the top document is traced so that each line of the frame walk
// keeps its frame.
class RecordGatheringHost : public harvesting::GatheringHost {
public:
    // `hasDocument` says, when the run asks for the Document, whether the page holds one yet.
    RecordGatheringHost(pagemodel::PageRecordSource source, std::function<bool()> hasDocument,
                        const harvesting::DateTimeFormats &formats);

    const harvesting::Lines &lines() const { return m_lines; }
    // The lines, moved out once the run is over.
    harvesting::Lines takeLines();
    const FrameTrace &trace() const { return *m_trace; }

    // A run here always starts with a loaded page, so the box is never asked for.
    void showPageNotLoaded() override {}
    std::u16string runHeaderLine() override;
    void appendLines(harvesting::Lines lines) override;
    automation::AutomationValue browserObject() override;
    automation::AutomationValue browserDocument() override;

private:
    pagemodel::PageRecordSource m_source;
    std::function<bool()> m_hasDocument;
    const harvesting::DateTimeFormats &m_formats;
    harvesting::Lines m_lines;
    std::shared_ptr<FrameTrace> m_trace = std::make_shared<FrameTrace>();
};

} // namespace anchortrawler::companion
