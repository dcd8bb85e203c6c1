#include "versioninfo/VersionRecordDecoder.h"

#include "versioninfo/VersionRecordLayout.h"

#include <cstring>

namespace anchortrawler::versioninfo {

namespace {

std::uint32_t wordAt(std::string_view bytes, std::size_t offset) {
    auto byte = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
    };
    return byte(offset) | byte(offset + 1) << 8 | byte(offset + 2) << 16 | byte(offset + 3) << 24;
}

std::uint32_t wordAt(std::string_view bytes, layout::Word word) {
    return wordAt(bytes, layout::wordOffset(word));
}

FixedFileVersion versionFrom(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    FixedFileVersion version;
    version.major = static_cast<std::uint16_t>(mostSignificant >> 16);
    version.minor = static_cast<std::uint16_t>(mostSignificant & 0xFFFFu);
    version.release = static_cast<std::uint16_t>(leastSignificant >> 16);
    version.build = static_cast<std::uint16_t>(leastSignificant & 0xFFFFu);
    return version;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Reads a zero-terminated text at `offset` within `end`; false when no zero ends it in time.
bool readText(std::string_view bytes, std::size_t &offset, std::size_t end, std::string &out) {
    if (offset >= end)
        return false;
    const char *start = bytes.data() + offset;
    const void *zero = std::memchr(start, 0, end - offset);
    if (zero == nullptr)
        return false;
    const auto length = static_cast<std::size_t>(static_cast<const char *>(zero) - start);
    out.assign(start, length);
    offset += length + 1;
    return true;
}

} // namespace

std::optional<VersionRecord> decodeVersionRecord(std::string_view bytes) {
    if (bytes.size() < layout::kHeaderSize || bytes.size() > layout::kLargestRecord ||
        wordAt(bytes, layout::kSignatureWord) != layout::kSignature ||
        wordAt(bytes, layout::kStructVersionWord) != layout::kStructVersion)
        return std::nullopt;
    for (std::size_t i = 0; i < layout::kTableNameSize; ++i) {
        if (!isHexDigit(bytes[layout::kTableNameOffset + i]))
            return std::nullopt;
    }
    const std::uint32_t stringBytes = wordAt(bytes, layout::kStringBytesOffset);
    if (stringBytes == 0 || stringBytes > bytes.size() - layout::kHeaderSize)
        return std::nullopt;

    VersionRecord record;
    record.fileVersion =
        versionFrom(wordAt(bytes, layout::kFileVersionMsWord), wordAt(bytes, layout::kFileVersionLsWord));
    record.productVersion = versionFrom(wordAt(bytes, layout::kProductVersionMsWord),
                                        wordAt(bytes, layout::kProductVersionLsWord));

    std::size_t offset = layout::kHeaderSize;
    const std::size_t end = layout::kHeaderSize + stringBytes;
    for (;;) {
        std::string key;
        if (!readText(bytes, offset, end, key))
            return std::nullopt;
        if (key.empty())
            break; // the table's end
        std::string value;
        if (!readText(bytes, offset, end, value))
            return std::nullopt;
        record.strings[key] = value;
    }
    return record;
}

} // namespace anchortrawler::versioninfo
