#include "companion/core/RecordGatheringHost.h"

#include <chrono>
#include <utility>

namespace anchortrawler::companion {

RecordGatheringHost::RecordGatheringHost(pagemodel::PageRecordSource source,
                                         std::function<bool()> hasDocument,
                                         const harvesting::DateTimeFormats &formats)
    : m_source(std::move(source))
    , m_hasDocument(std::move(hasDocument))
    , m_formats(formats) {}

harvesting::Lines RecordGatheringHost::takeLines() {
    return std::exchange(m_lines, {});
}

std::u16string RecordGatheringHost::runHeaderLine() {
    return harvesting::runHeaderLine(std::chrono::system_clock::now(), m_formats);
}

void RecordGatheringHost::appendLines(harvesting::Lines lines) {
    for (auto &line : lines)
        m_lines.push_back(std::move(line));
}

automation::AutomationValue RecordGatheringHost::browserObject() {
    return automation::AutomationValue::object(pagemodel::makeBrowserObject(m_source));
}

automation::AutomationValue RecordGatheringHost::browserDocument() {
    // As the window's browser gives it: a null reference before the page holds a document.
    if (!m_hasDocument())
        return automation::AutomationValue::object(nullptr);
    return traceFrames(automation::AutomationValue::object(pagemodel::makeTopDocument(m_source)), m_trace);
}

} // namespace anchortrawler::companion
