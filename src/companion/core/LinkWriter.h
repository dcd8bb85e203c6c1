#pragma once

#include "companion/core/DumpedPage.h"

#include <string>

namespace anchortrawler::companion {

enum class OutputFormat {
    Lines, // each link followed by LF, made one line (text::oneLineLink)
    Null,  // each link followed by NUL, made one line as well, for tools that split at NUL
    Json,  // one JSON object per link and line, the link as the page had it, with its details
};

// One page's block of output, in UTF-8, written in one piece so that pages never interleave. The
// header line, when the page has one, comes first: a line of its own, or in JSON an object with
// "header" and "page".
std::string writePage(const DumpedPage &page, OutputFormat format);

} // namespace anchortrawler::companion
