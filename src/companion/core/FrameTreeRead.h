#pragma once

#include "companion/core/FrameTree.h"

#include <optional>
#include <string>
#include <string_view>

namespace anchortrawler::companion {

// The bookkeeping of one read of every frame's report of itself, on either engine: the read's id,
// which every report of this read starts with, and the reports put together in a tree. The top
// frame answers the request; the frames it may not enter report on their own, each when its read
// is done. The read is done once the top frame has answered and every frame has reported.
class FrameTreeRead {
public:
    enum class Progress {
        Waiting, // frames that read themselves have not reported yet
        Done,
        Garbled, // the top frame's answer could not be read
    };

    explicit FrameTreeRead(std::u16string readId);

    const std::u16string &readId() const { return m_readId; }
    const FrameTree &tree() const { return m_tree; }
    bool hasAnswered() const { return m_answered; }

    // The top frame's answer; none when no frame script ran in the top frame (a page that holds no
    // document of its own), which ends the read.
    Progress takeAnswer(std::optional<std::u16string_view> report);
    // The report of a frame that reads itself; another read's or a garbled one is dropped.
    Progress takeReport(std::u16string_view report);

private:
    bool addReport(std::u16string_view report);
    Progress progress() const;

    std::u16string m_readId;
    FrameTree m_tree;
    bool m_answered = false;
};

} // namespace anchortrawler::companion
