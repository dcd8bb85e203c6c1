/*
 * Lays the lines end to end as one stream of bytes cut into blocks of equal size, with m_starts
 * telling where each line begins and how wide its characters are. Appending notes the start and
 * then writes at m_size; reading turns a line number into an Extent and visits the blocks it
 * covers. Since nothing aligns a line to a block, writing and reading both go piece by piece
 * through appendBytes and visitBytes, which share the same offset arithmetic and must change
 * together.
 */
#include "harvesting/LinkList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace anchortrawler::harvesting {

namespace {

// A megabyte: small beside a list worth keeping compact, large beside any one link.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

// One character at U+0100 or above makes the whole line wide. An empty line passes and is kept as
// a narrow line of no bytes.
bool fitsOneByte(std::u16string_view line) {
    return std::all_of(line.begin(), line.end(), [](char16_t unit) { return unit < 0x100; });
}

} // namespace

LinkList::LinkList() = default;
LinkList::~LinkList() = default;
LinkList::LinkList(LinkList &&) noexcept = default;
LinkList &LinkList::operator=(LinkList &&) noexcept = default;

template <typename Fill> void LinkList::appendBytes(std::size_t count, Fill fill) {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t inBlock = static_cast<std::size_t>(m_size % kBlockBytes);
        // True when the next byte belongs to a block not yet mapped: with m_size 1048576 and one
        // block held, inBlock is 0 and 1 equals the block count. An empty line maps nothing, as
        // the loop does not run.
        if (inBlock == 0 && m_size / kBlockBytes == m_blocks.size())
            m_blocks.emplace_back(kBlockBytes);
        // Ten bytes starting at 1048570 within a block go in as a piece of 6, then a piece of 4 at
        // the start of the next block.
        const std::size_t piece = std::min(count - done, kBlockBytes - inBlock);
        fill(m_blocks.back().data() + inBlock, done, piece);
        m_size += piece;
        done += piece;
    }
}

template <typename Visit>
void LinkList::visitBytes(std::uint64_t offset, std::size_t count, Visit visit) const {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t inBlock = static_cast<std::size_t>(offset % kBlockBytes);
        const std::size_t piece = std::min(count - done, kBlockBytes - inBlock);
        visit(m_blocks[offset / kBlockBytes].data() + inBlock, done, piece);
        done += piece;
        offset += piece;
    }
}

void LinkList::append(std::u16string_view line) {
    const bool wide = !fitsOneByte(line);
    // Must come before appendBytes, which moves m_size past the line. A wide line starting at byte
    // 30 is noted as 61, and extentOf gets 30 back by shifting.
    m_starts.push_back((m_size << 1) | (wide ? 1u : 0u));
    if (wide) {
        // Copied as bytes because a wide line can start at an odd offset after a narrow one, so a
        // character may even have its halves in two blocks.
        const auto *bytes = reinterpret_cast<const unsigned char *>(line.data());
        appendBytes(line.size() * sizeof(char16_t),
                    [bytes](unsigned char *to, std::size_t done, std::size_t piece) {
                        std::memcpy(to, bytes + done, piece);
                    });
        return;
    }
    appendBytes(line.size(), [line](unsigned char *to, std::size_t done, std::size_t piece) {
        for (std::size_t i = 0; i < piece; ++i)
            to[i] = static_cast<unsigned char>(line[done + i]);
    });
}

void LinkList::append(const std::vector<std::u16string> &lines) {
    m_starts.reserve(m_starts.size() + lines.size());
    for (const std::u16string &line : lines)
        append(std::u16string_view(line));
}

LinkList::Extent LinkList::extentOf(std::size_t index) const {
    if (index >= m_starts.size())
        throw std::out_of_range("LinkList: no line " + std::to_string(index));
    const std::uint64_t start = m_starts[index] >> 1;
    // The stored start is shifted before use, or the next line's width bit would end up in this
    // line's length.
    const std::uint64_t end = index + 1 < m_starts.size() ? m_starts[index + 1] >> 1 : m_size;
    return {start, end - start, (m_starts[index] & 1u) != 0};
}

std::size_t LinkList::lineLength(std::size_t index) const {
    return extentOf(index).units();
}

char16_t LinkList::unitAt(std::size_t index, std::size_t column) const {
    const Extent extent = extentOf(index);
    // Counted in characters, not bytes: a wide line of 4 bytes has columns 0 and 1.
    if (column >= extent.units())
        throw std::out_of_range("LinkList: no column " + std::to_string(column));
    const std::size_t width = extent.wide ? sizeof(char16_t) : 1;
    unsigned char bytes[sizeof(char16_t)] = {};
    visitBytes(extent.offset + column * width, width,
               [&bytes](const unsigned char *from, std::size_t done, std::size_t piece) {
                   std::memcpy(bytes + done, from, piece);
               });
    if (!extent.wide)
        return bytes[0];
    char16_t unit = 0;
    std::memcpy(&unit, bytes, sizeof unit);
    return unit;
}

std::u16string LinkList::line(std::size_t index) const {
    std::u16string out;
    copyLine(index, out);
    return out;
}

void LinkList::copyLine(std::size_t index, std::u16string &out) const {
    const Extent extent = extentOf(index);
    // Sized before the pointer below is taken, since resizing can move the buffer.
    out.resize(extent.units());
    if (extent.wide) {
        auto *to = reinterpret_cast<unsigned char *>(out.data());
        visitBytes(extent.offset, static_cast<std::size_t>(extent.bytes),
                   [to](const unsigned char *from, std::size_t done, std::size_t piece) {
                       std::memcpy(to + done, from, piece);
                   });
        return;
    }
    visitBytes(extent.offset, static_cast<std::size_t>(extent.bytes),
               [&out](const unsigned char *from, std::size_t done, std::size_t piece) {
                   // The source bytes are unsigned, so 0xE9 widens to U+00E9 without sign
                   // extension.
                   for (std::size_t i = 0; i < piece; ++i)
                       out[done + i] = from[i];
               });
}

std::u16string LinkList::text() const {
    std::size_t size = 0;
    // The 2 is for CR LF. Lengths come from the index alone, so this pass reads no block.
    for (std::size_t i = 0; i < m_starts.size(); ++i)
        size += lineLength(i) + 2;
    std::u16string text;
    text.reserve(size);
    forEachLine([&text](std::u16string_view line) {
        text += line;
        text += u"\r\n";
    });
    return text;
}

} // namespace anchortrawler::harvesting
