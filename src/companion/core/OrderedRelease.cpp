#include "companion/core/OrderedRelease.h"

#include <stdexcept>
#include <utility>

namespace anchortrawler::companion {

OrderedRelease::OrderedRelease(std::size_t count)
    : m_blocks(count) {}

std::vector<std::string> OrderedRelease::complete(std::size_t index, std::string block) {
    if (index >= m_blocks.size() || index < m_next || m_blocks[index])
        throw std::logic_error("a page's block was given twice or out of range");
    m_blocks[index] = std::move(block);
    std::vector<std::string> due;
    while (m_next < m_blocks.size() && m_blocks[m_next]) {
        due.push_back(std::move(*m_blocks[m_next]));
        // Released blocks are not kept: on a long list of addresses only the waiting ones use memory.
        m_blocks[m_next].reset();
        ++m_next;
    }
    return due;
}

} // namespace anchortrawler::companion
