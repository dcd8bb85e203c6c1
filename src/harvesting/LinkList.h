#pragma once

#include "harvesting/MappedBlock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace anchortrawler::harvesting {

// The gathered lines in the order of appending. Lines are only ever appended, never edited or
// removed; the text of the list has every line followed by CR LF, the last one included.
//
// Held compactly rather than as one std::u16string a line, which with its heap block takes some
// 120 bytes for a typical 30-character link where this takes about 40: the characters go into fixed
// blocks that never move, one byte a character for a line whose characters all lie below U+0100
// (every address the engine gives out, and the run header lines) and two for any other line, with
// eight bytes of index a line. The blocks are mapped on their own (MappedBlock), apart from the
// heap that each gathering run's transient buffers come from.
class LinkList {
public:
    LinkList();
    ~LinkList();
    LinkList(LinkList &&) noexcept;
    LinkList &operator=(LinkList &&) noexcept;
    LinkList(const LinkList &) = delete;
    LinkList &operator=(const LinkList &) = delete;

    void append(std::u16string_view line);
    void append(const std::vector<std::u16string> &lines);

    std::size_t lineCount() const { return m_starts.size(); }
    // The bytes its lines and their index fill: what the list holds in memory, less the unused end
    // of its last block and of its index.
    std::uint64_t bytesFilled() const { return m_size + m_starts.size() * sizeof(std::uint64_t); }
    // Throws std::out_of_range past the last line.
    std::u16string line(std::size_t index) const;
    std::size_t lineLength(std::size_t index) const;
    // One UTF-16 unit of a line; throws std::out_of_range outside it.
    char16_t unitAt(std::size_t index, std::size_t column) const;

    // Calls visit(std::u16string_view) with every line in order. A view lasts until the next call.
    template <typename Visit> void forEachLine(Visit &&visit) const {
        std::u16string buffer;
        for (std::size_t i = 0; i < m_starts.size(); ++i) {
            copyLine(i, buffer);
            visit(std::u16string_view(buffer));
        }
    }

    // Every line followed by CR LF.
    std::u16string text() const;

private:
    struct Extent {
        std::uint64_t offset; // of its first byte
        std::uint64_t bytes;
        bool wide; // two bytes a character

        std::size_t units() const {
            return static_cast<std::size_t>(wide ? bytes / sizeof(char16_t) : bytes);
        }
    };

    Extent extentOf(std::size_t index) const;
    void copyLine(std::size_t index, std::u16string &out) const;
    // Appends `count` bytes, calling fill(to, done, piece) for each stretch of them within one block.
    template <typename Fill> void appendBytes(std::size_t count, Fill fill);
    // Calls visit(from, done, piece) for each stretch within one block of the `count` bytes held from
    // `offset` on.
    template <typename Visit> void visitBytes(std::uint64_t offset, std::size_t count, Visit visit) const;

    // The start of each line's bytes, shifted left by one, its lowest bit set for a wide line. A line
    // ends where the next begins (the last one at m_size).
    std::vector<std::uint64_t> m_starts;
    std::vector<MappedBlock> m_blocks;
    std::uint64_t m_size = 0;
};

} // namespace anchortrawler::harvesting
