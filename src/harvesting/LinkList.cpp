#include "harvesting/LinkList.h"

#include <iterator>
#include <utility>

namespace anchortrawler::harvesting {

void LinkList::append(std::u16string line) {
    m_lines.push_back(std::move(line));
}

void LinkList::append(std::vector<std::u16string> lines) {
    if (m_lines.empty()) {
        m_lines = std::move(lines);
        return;
    }
    m_lines.insert(m_lines.end(), std::make_move_iterator(lines.begin()),
                   std::make_move_iterator(lines.end()));
}

std::u16string LinkList::text() const {
    std::size_t size = 0;
    for (const std::u16string &line : m_lines)
        size += line.size() + 2;
    std::u16string text;
    text.reserve(size);
    for (const std::u16string &line : m_lines) {
        text += line;
        text += u"\r\n";
    }
    return text;
}

} // namespace anchortrawler::harvesting
