#include "companion/core/FrameTree.h"

#include <utility>

namespace anchortrawler::companion {

void FrameTree::add(std::vector<FrameEntry> entries) {
    for (FrameEntry &entry : entries) {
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

std::vector<DumpedLink> FrameTree::links() const {
    std::vector<DumpedLink> out;
    // A path sorts before its extensions and after every subtree of a lower index, so the map's
    // order is the walk's pre-order.
    for (const auto &[path, document] : m_documents) {
        for (const std::u16string &link : document.links)
            out.push_back(DumpedLink{link, path, document.url});
    }
    return out;
}

} // namespace anchortrawler::companion
