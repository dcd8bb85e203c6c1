#pragma once

#include "automation/AutomationValue.h"
#include "dump/DumpedPage.h"

#include <memory>
#include <vector>

namespace anchortrawler::dump {

// The window's frame walk yields lines alone. To tell which frame each line came from without a
// walk of its own, the document is wrapped so that the walk itself leaves a trace: every link whose
// address it reads ("href", or a link's default value) adds that link's frame path to `trace`, in
// the order of the reads, so the n-th line came from the n-th path. A read whose conversion to text
// then fails adds a path without a line; such a walk ends there, so the trace is longer than the
// lines by that one at most.
automation::AutomationValue traceFrames(automation::AutomationValue document,
                                        std::shared_ptr<std::vector<FramePath>> trace);

} // namespace anchortrawler::dump
