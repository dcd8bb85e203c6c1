#pragma once

#include "companion/core/DumpedPage.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace anchortrawler::companion {

// What one frame's own read of itself and of the frames below it that it may enter gives: each
// document with its frame path, its address and its links, in pre-order, and a mark for each frame
// of another origin, which it cannot enter and which reads itself.
//
// Wire format: a sequence of fields, each its length in UTF-16 code units in decimal, a colon and
// that many code units, so a link may hold any character at all. Entries:
//   "D" path url count link...   a document; path is the frame indexes joined by "." ("" for top)
//   "T" path url count (link text tag rel title download marks)...
//                                a document whose links come with their details; marks holds "d"
//                                when the link has a download attribute, "s" when it is in a shadow tree;
//                                a media address's marks start with "m", and its fields are then
//                                alt tag attribute descriptor "" marks, with "a" when it has an alt
//                                text and "w" when it has a descriptor
//   "R" path                     a frame that reads itself
//   "U" path count               frames of that document the engine did not load
struct FrameEntry {
    FramePath path;
    bool readsItself = false;
    std::u16string url;
    std::vector<std::u16string> links;
    std::vector<LinkDetails> details = {}; // one for each link in a "T" entry, else none
    std::size_t unloadedFrames = 0;        // for a "U" entry, which holds nothing else
};

class FrameReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decodes the fields from `at` to the end; throws FrameReportError when they are malformed.
std::vector<FrameEntry> decodeFrameReport(std::u16string_view report);

// Reads one field at `at` and moves past it; throws FrameReportError when there is none.
std::u16string_view readReportField(std::u16string_view report, std::size_t &at);

} // namespace anchortrawler::companion
