#include "companion/chromium/RecordGatheringHost.h"

#include "pagemodel/PageObjects.h"

#include <chrono>

namespace anchortrawler::companion::chromium {

RecordGatheringHost::RecordGatheringHost(std::shared_ptr<const pagemodel::PageRecord> record,
                                         const harvesting::DateTimeFormats &formats)
    : m_record(std::move(record))
    , m_formats(formats) {}

std::u16string RecordGatheringHost::runHeaderLine() {
    return harvesting::runHeaderLine(std::chrono::system_clock::now(), m_formats);
}

void RecordGatheringHost::appendLines(harvesting::Lines lines) {
    for (auto &line : lines)
        m_lines.push_back(std::move(line));
}

automation::AutomationValue RecordGatheringHost::browserObject() {
    auto record = m_record;
    return automation::AutomationValue::object(pagemodel::makeBrowserObject([record] { return record; }));
}

automation::AutomationValue RecordGatheringHost::browserDocument() {
    auto record = m_record;
    return traceFrames(
        automation::AutomationValue::object(pagemodel::makeTopDocument([record] { return record; })),
        m_trace);
}

} // namespace anchortrawler::companion::chromium
