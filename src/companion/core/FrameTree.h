#pragma once

#include "companion/core/DumpedPage.h"
#include "companion/core/FrameReport.h"

#include <map>
#include <set>
#include <vector>

namespace anchortrawler::companion {

// The page's frame tree put together from the reports of its frames: the top frame's own report
// and one from each frame that reads itself. Complete once every frame that reads itself has
// reported. A document reported twice keeps its first report.
class FrameTree {
public:
    void add(std::vector<FrameEntry> entries);

    bool isComplete() const { return m_waiting.empty(); }
    // The frames that read themselves and have not reported yet.
    const std::set<FramePath> &waiting() const { return m_waiting; }

    // How many frame elements of the documents got no frame from the engine, so were not read.
    std::size_t unloadedFrames() const;

    // Every document's links in depth-first pre-order: a document's own links, then each of its
    // frames with its whole subtree, in index order.
    std::vector<DumpedLink> links() const;

private:
    std::map<FramePath, FrameEntry> m_documents; // ordered by path, which is pre-order
    std::set<FramePath> m_waiting;
    std::map<FramePath, std::size_t> m_unloaded; // by document, which may report twice
};

} // namespace anchortrawler::companion
