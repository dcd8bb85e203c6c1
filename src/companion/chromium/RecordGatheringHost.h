#pragma once

#include "companion/core/FrameAttribution.h"
#include "harvesting/GatheringRun.h"
#include "harvesting/RunHeader.h"
#include "pagemodel/PageRecord.h"

#include <memory>

namespace anchortrawler::companion::chromium {

// Hosts the window's two gathering runs over a record read beforehand in one snapshot: every call
// of the run reads that record, so nothing the page does meanwhile can change what one run sees.
// The top document is traced so that each line of the frame walk keeps its frame.
class RecordGatheringHost : public harvesting::GatheringHost {
public:
    RecordGatheringHost(std::shared_ptr<const pagemodel::PageRecord> record,
                        const harvesting::DateTimeFormats &formats);

    const harvesting::Lines &lines() const { return m_lines; }
    const FrameTrace &trace() const { return *m_trace; }

    void showPageNotLoaded() override {}
    std::u16string runHeaderLine() override;
    void appendLines(harvesting::Lines lines) override;
    automation::AutomationValue browserObject() override;
    automation::AutomationValue browserDocument() override;

private:
    std::shared_ptr<const pagemodel::PageRecord> m_record;
    const harvesting::DateTimeFormats &m_formats;
    harvesting::Lines m_lines;
    std::shared_ptr<FrameTrace> m_trace = std::make_shared<FrameTrace>();
};

} // namespace anchortrawler::companion::chromium
