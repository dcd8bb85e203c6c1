#pragma once

#include <optional>
#include <string>
#include <vector>

namespace anchortrawler::companion {

// Where a document sits in its page's frame tree: the index of each frame on the way down from the
// top document, which has the empty path.
using FramePath = std::vector<int>;

struct DumpedLink {
    std::u16string url;
    FramePath frame;
    std::u16string frameUrl;
};

// What one address gave: the top document's address once loaded, the run header line when asked
// for, and the links in the order they were gathered.
struct DumpedPage {
    std::u16string page;
    std::optional<std::u16string> header;
    std::vector<DumpedLink> links;
};

} // namespace anchortrawler::companion
