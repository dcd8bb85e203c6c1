#include "companion/qtengine/DumpGatheringHost.h"

#include "engine/PageReader.h"
#include "pagemodel/PageObjects.h"

#include <chrono>

namespace anchortrawler::companion {

DumpGatheringHost::DumpGatheringHost(engine::PageReader &reader, const harvesting::DateTimeFormats &formats)
    : m_reader(reader)
    , m_formats(formats) {}

std::u16string DumpGatheringHost::runHeaderLine() {
    return harvesting::runHeaderLine(std::chrono::system_clock::now(), m_formats);
}

void DumpGatheringHost::appendLines(harvesting::Lines lines) {
    for (auto &line : lines)
        m_lines.push_back(std::move(line));
}

automation::AutomationValue DumpGatheringHost::browserObject() {
    return automation::AutomationValue::object(pagemodel::makeBrowserObject(m_reader.recordSource()));
}

automation::AutomationValue DumpGatheringHost::browserDocument() {
    // As the window's browser gives it: a null reference before the page holds a document.
    if (!m_reader.hasDocument())
        return automation::AutomationValue::object(nullptr);
    return traceFrames(
        automation::AutomationValue::object(pagemodel::makeTopDocument(m_reader.recordSource())), m_trace);
}

} // namespace anchortrawler::companion
