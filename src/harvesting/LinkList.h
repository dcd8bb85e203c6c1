#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace anchortrawler::harvesting {

// The gathered lines in the order of appending. Lines are only ever appended, never edited or
// removed; the text of the list has every line followed by CR LF, the last one included.
class LinkList {
public:
    void append(std::u16string line);
    void append(std::vector<std::u16string> lines);

    std::size_t lineCount() const { return m_lines.size(); }
    const std::u16string &line(std::size_t index) const { return m_lines.at(index); }
    const std::vector<std::u16string> &lines() const { return m_lines; }

    // Every line followed by CR LF.
    std::u16string text() const;

private:
    std::vector<std::u16string> m_lines;
};

} // namespace anchortrawler::harvesting
