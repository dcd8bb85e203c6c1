#pragma once

#include <cstddef>
#include <cstdint>

// The version record in a program file, as the writer lays it out and the decoder reads it: a fixed
// part of 32-bit little-endian words, the string table's name, the string block's size, then the
// string block itself ("key\0value\0...key\0value\0\0").

// A macro as well as a constant, because the writer's section attribute takes a literal.
#define ANCHORTRAWLER_VERSION_SECTION ".anchortrawler.version"

namespace anchortrawler::versioninfo::layout {

inline constexpr char kSectionName[] = ANCHORTRAWLER_VERSION_SECTION;

inline constexpr std::uint32_t kSignature = 0xFEEF04BDu;
inline constexpr std::uint32_t kStructVersion = 0x00010000u;

// The words of the fixed part, in file order.
enum Word : std::size_t {
    kSignatureWord,
    kStructVersionWord,
    kFileVersionMsWord, // major << 16 | minor
    kFileVersionLsWord, // release << 16 | build
    kProductVersionMsWord,
    kProductVersionLsWord,
    kFileFlagsMaskWord,
    kFileFlagsWord,
    kFileOsWord,
    kFileTypeWord,
    kFileSubtypeWord,
    kFileDateMsWord,
    kFileDateLsWord,
    kTranslationWord,
    kWordCount
};
inline constexpr std::size_t kWordSize = 4;

constexpr std::size_t wordOffset(Word word) {
    return word * kWordSize;
}

// The string table's name: the translation as eight hexadecimal digits, no terminating zero.
inline constexpr std::size_t kTableNameOffset = kWordCount * kWordSize;
inline constexpr std::size_t kTableNameSize = 8;
// The string block's size in bytes, terminating zeros included.
inline constexpr std::size_t kStringBytesOffset = kTableNameOffset + kTableNameSize;
inline constexpr std::size_t kHeaderSize = kStringBytesOffset + kWordSize;

// A real record is well under a page; anything much larger is not one.
inline constexpr std::size_t kLargestRecord = 64 * 1024;

// What this program's writer puts in the fixed part.
inline constexpr std::uint32_t kFileFlagsMask = 0x3Fu;
inline constexpr std::uint32_t kFileTypeApplication = 1u;
inline constexpr std::uint32_t kTranslation = 0x040904E4u; // English (United States), code page 1252
inline constexpr char kTableName[kTableNameSize + 1] = "040904E4";

constexpr std::uint32_t versionWord(unsigned high, unsigned low) {
    return (static_cast<std::uint32_t>(high) << 16) | static_cast<std::uint32_t>(low & 0xFFFFu);
}

} // namespace anchortrawler::versioninfo::layout
