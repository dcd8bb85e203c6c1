#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace anchortrawler::companion {

// Pages finish in any order when several load at once, but their blocks go out in the order of the
// addresses: a finished block waits until every page before it has gone out.
class OrderedRelease {
public:
    explicit OrderedRelease(std::size_t count);

    // Keeps the block of page `index` (each index once) and returns the blocks that are now due, in
    // order: this one and those waiting behind it, once every page before it has gone out.
    std::vector<std::string> complete(std::size_t index, std::string block);

    // How many pages have gone out.
    std::size_t released() const { return m_next; }
    bool allReleased() const { return m_next == m_blocks.size(); }

private:
    std::vector<std::optional<std::string>> m_blocks;
    std::size_t m_next = 0;
};

} // namespace anchortrawler::companion
