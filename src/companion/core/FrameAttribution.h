#pragma once

#include "automation/AutomationValue.h"
#include "companion/core/DumpedPage.h"

#include <memory>
#include <optional>
#include <vector>

namespace anchortrawler::companion {

// What the window's frame walk went through, beyond its lines.
struct FrameTrace {
    // The frame path of every link whose address the walk read, in the order of the reads, so the
    // n-th line came from the n-th path. A read whose conversion to text then fails adds a path
    // without a line; such a walk ends there, so this is longer than the lines by that one at most.
    std::vector<FramePath> links;
    // The frame whose document the walk could not read, where it ended.
    std::optional<FramePath> refusedFrame;
};

// The window's frame walk yields lines alone. To tell which frame each line came from without a
// walk of its own, the document is wrapped so that the walk itself leaves its trace.
automation::AutomationValue traceFrames(automation::AutomationValue document,
                                        std::shared_ptr<FrameTrace> trace);

} // namespace anchortrawler::companion
