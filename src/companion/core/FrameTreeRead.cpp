#include "companion/core/FrameTreeRead.h"

#include "companion/core/FrameReport.h"

#include <utility>

namespace anchortrawler::companion {

FrameTreeRead::FrameTreeRead(std::u16string readId)
    : m_readId(std::move(readId)) {}

FrameTreeRead::Progress FrameTreeRead::takeAnswer(std::optional<std::u16string_view> report) {
    m_answered = true;
    if (!report)
        return Progress::Done;
    if (!addReport(*report))
        return Progress::Garbled;
    return progress();
}

FrameTreeRead::Progress FrameTreeRead::takeReport(std::u16string_view report) {
    addReport(report);
    return progress();
}

bool FrameTreeRead::addReport(std::u16string_view report) {
    try {
        std::size_t at = 0;
        if (readReportField(report, at) != m_readId)
            return false;
        m_tree.add(decodeFrameReport(report.substr(at)));
        return true;
    } catch (const FrameReportError &) {
        return false;
    }
}

FrameTreeRead::Progress FrameTreeRead::progress() const {
    return m_answered && m_tree.isComplete() ? Progress::Done : Progress::Waiting;
}

} // namespace anchortrawler::companion
