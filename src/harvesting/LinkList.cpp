#include "harvesting/LinkList.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace anchortrawler::harvesting {

namespace {

// A megabyte: small beside a list worth keeping compact, large beside any one link.
constexpr std::size_t kBlockBytes = std::size_t(1) << 20;

bool fitsOneByte(std::u16string_view line) {
    return std::all_of(line.begin(), line.end(), [](char16_t unit) { return unit < 0x100; });
}

} // namespace

LinkList::LinkList() = default;
LinkList::~LinkList() = default;
LinkList::LinkList(LinkList &&) noexcept = default;
LinkList &LinkList::operator=(LinkList &&) noexcept = default;

void LinkList::append(std::u16string_view line) {
    const bool wide = !fitsOneByte(line);
    m_starts.push_back((m_size << 1) | (wide ? 1u : 0u));
    if (wide) {
        writeBytes(reinterpret_cast<const unsigned char *>(line.data()), line.size() * sizeof(char16_t));
        return;
    }
    std::size_t done = 0;
    while (done < line.size()) {
        std::size_t granted = 0;
        unsigned char *to = reserveBytes(line.size() - done, granted);
        for (std::size_t i = 0; i < granted; ++i)
            to[i] = static_cast<unsigned char>(line[done + i]);
        done += granted;
    }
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
    const std::uint64_t end = index + 1 < m_starts.size() ? m_starts[index + 1] >> 1 : m_size;
    return {start, end - start, (m_starts[index] & 1u) != 0};
}

std::size_t LinkList::lineLength(std::size_t index) const {
    const Extent extent = extentOf(index);
    return static_cast<std::size_t>(extent.wide ? extent.bytes / sizeof(char16_t) : extent.bytes);
}

char16_t LinkList::unitAt(std::size_t index, std::size_t column) const {
    const Extent extent = extentOf(index);
    const std::size_t width = extent.wide ? sizeof(char16_t) : 1;
    if (column >= extent.bytes / width)
        throw std::out_of_range("LinkList: no column " + std::to_string(column));
    if (!extent.wide) {
        unsigned char byte = 0;
        readBytes(extent.offset + column, &byte, 1);
        return byte;
    }
    char16_t unit = 0;
    readBytes(extent.offset + column * width, reinterpret_cast<unsigned char *>(&unit), width);
    return unit;
}

std::u16string LinkList::line(std::size_t index) const {
    std::u16string out;
    copyLine(index, out);
    return out;
}

void LinkList::copyLine(std::size_t index, std::u16string &out) const {
    const Extent extent = extentOf(index);
    if (extent.wide) {
        out.resize(static_cast<std::size_t>(extent.bytes / sizeof(char16_t)));
        readBytes(extent.offset, reinterpret_cast<unsigned char *>(out.data()),
                  static_cast<std::size_t>(extent.bytes));
        return;
    }
    out.resize(static_cast<std::size_t>(extent.bytes));
    std::uint64_t offset = extent.offset;
    std::size_t done = 0;
    while (done < out.size()) {
        const unsigned char *from = m_blocks[offset / kBlockBytes].get() + offset % kBlockBytes;
        const std::size_t piece =
            std::min<std::size_t>(out.size() - done, kBlockBytes - offset % kBlockBytes);
        for (std::size_t i = 0; i < piece; ++i)
            out[done + i] = from[i];
        done += piece;
        offset += piece;
    }
}

std::u16string LinkList::text() const {
    std::size_t size = 0;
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

unsigned char *LinkList::reserveBytes(std::size_t count, std::size_t &granted) {
    const std::size_t inBlock = static_cast<std::size_t>(m_size % kBlockBytes);
    if (inBlock == 0 && m_size / kBlockBytes == m_blocks.size())
        // Left uninitialised: a block's pages are touched only as lines fill them.
        m_blocks.emplace_back(new unsigned char[kBlockBytes]);
    granted = std::min(count, kBlockBytes - inBlock);
    unsigned char *to = m_blocks.back().get() + inBlock;
    m_size += granted;
    return to;
}

void LinkList::writeBytes(const unsigned char *bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        std::size_t granted = 0;
        unsigned char *to = reserveBytes(count - done, granted);
        std::memcpy(to, bytes + done, granted);
        done += granted;
    }
}

void LinkList::readBytes(std::uint64_t offset, unsigned char *out, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        const std::size_t inBlock = static_cast<std::size_t>(offset % kBlockBytes);
        const std::size_t piece = std::min(count - done, kBlockBytes - inBlock);
        std::memcpy(out + done, m_blocks[offset / kBlockBytes].get() + inBlock, piece);
        done += piece;
        offset += piece;
    }
}

} // namespace anchortrawler::harvesting
