#pragma once

#include "automation/AutomationValue.h"

#include <optional>
#include <string>
#include <vector>

namespace anchortrawler::harvesting {

using Lines = std::vector<std::u16string>;

// The links of the browser's top document, in collection order. For every index the whole chain is
// walked again from the browser object ("Document" -> "Links" -> "Item"). Throws at the first
// failing call; the lines gathered before it stay in `lines`.
void gatherPageLinks(const automation::AutomationValue &browserObject, Lines &lines);

// Frames nested deeper than this fail the walk instead of exhausting the stack. Deeper than any
// decodable page record (kMaxRecordNesting allows about a third as many documents).
inline constexpr int kMaxFrameNesting = 512;

// The links of `document` when its body is exactly a "BODY" element, then those of each of its
// frames, depth first. Catches nothing: a failure at any depth ends the whole walk, and the lines
// gathered before it stay in `lines`. An empty `document` contributes nothing.
void GatherDocumentLinks(automation::AutomationValue document, Lines &lines);

// The two button captions after a completed navigation, each read in its own trap; an absent
// caption means its read failed and the button keeps its text.
struct NavigationCaptions {
    std::optional<std::u16string> getLinks;
    std::optional<std::u16string> getFrameLinks;
};
NavigationCaptions readNavigationCaptions(const automation::AutomationValue &browserObject);

} // namespace anchortrawler::harvesting
