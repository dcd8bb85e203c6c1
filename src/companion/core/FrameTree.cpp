#include "companion/core/FrameTree.h"

#include <utility>

namespace anchortrawler::companion {

void FrameTree::add(std::vector<FrameEntry> entries) {
    for (FrameEntry &entry : entries) {
        if (entry.unloadedFrames > 0) {
            m_unloaded.emplace(entry.path, entry.unloadedFrames);
            continue;
        }
        if (entry.readsItself) {
            if (m_documents.count(entry.path) == 0)
                m_waiting.insert(entry.path);
            continue;
        }
        m_waiting.erase(entry.path);
        FramePath path = entry.path;
        m_documents.emplace(std::move(path), std::move(entry));
    }
}

std::size_t FrameTree::unloadedFrames() const {
    std::size_t count = 0;
    for (const auto &[path, unloaded] : m_unloaded)
        count += unloaded;
    return count;
}

std::vector<DumpedLink> FrameTree::links() const {
    std::vector<DumpedLink> out;
    // A path sorts before its extensions and after every subtree of a lower index, so the map's
    // order is the walk's pre-order.
    for (const auto &[path, document] : m_documents) {
        for (std::size_t i = 0; i < document.links.size(); ++i) {
            DumpedLink link(document.links[i], path, document.url);
            if (i < document.details.size())
                link.details = document.details[i];
            out.push_back(std::move(link));
        }
    }
    return out;
}

} // namespace anchortrawler::companion
