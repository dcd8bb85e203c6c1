#include "shell/resources/VersionInfo.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

namespace anchortrawler::shell {

namespace {

constexpr char kSectionName[] = ".anchortrawler.version";
constexpr std::uint32_t kSignature = 0xFEEF04BDu;
constexpr std::uint32_t kStructVersion = 0x00010000u;
// Thirteen words of the fixed part, the translation, the table name and the string block's size.
constexpr std::size_t kHeaderSize = 13 * 4 + 4 + 8 + 4;
// A real record is well under a page; anything much larger is not one.
constexpr std::uint64_t kLargestRecord = 64 * 1024;

// Reads exactly `size` bytes at `offset` from a file of `fileSize` bytes; false when out of bounds.
bool readAt(std::ifstream &in, std::uint64_t fileSize, std::uint64_t offset, void *out, std::uint64_t size) {
    if (offset > fileSize || size > fileSize - offset)
        return false;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()))
        return false;
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char *>(out), static_cast<std::streamsize>(size));
    return static_cast<std::uint64_t>(in.gcount()) == size;
}

std::uint32_t wordAt(const std::vector<unsigned char> &bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) | static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

FixedFileVersion versionFrom(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
    FixedFileVersion version;
    version.major = static_cast<std::uint16_t>(mostSignificant >> 16);
    version.minor = static_cast<std::uint16_t>(mostSignificant & 0xFFFFu);
    version.release = static_cast<std::uint16_t>(leastSignificant >> 16);
    version.build = static_cast<std::uint16_t>(leastSignificant & 0xFFFFu);
    return version;
}

// Finds the record's section in an ELF64 little-endian file and copies its bytes.
bool readRecordSection(const std::string &path, std::vector<unsigned char> &section) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return false;
    const auto fileSize = static_cast<std::uint64_t>(end);

    Elf64_Ehdr header;
    if (!readAt(in, fileSize, 0, &header, sizeof header))
        return false;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff == 0)
        return false;

    auto sectionHeader = [&](std::uint64_t index, Elf64_Shdr &out) {
        return index <= (std::numeric_limits<std::uint64_t>::max() - header.e_shoff) / sizeof(Elf64_Shdr) &&
               readAt(in, fileSize, header.e_shoff + index * sizeof(Elf64_Shdr), &out, sizeof out);
    };

    // Large files keep the real section count and name-table index in the first section header.
    Elf64_Shdr first;
    if (!sectionHeader(0, first))
        return false;
    const std::uint64_t sectionCount = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const std::uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // The whole table of section headers lies within the file.
    if (sectionCount == 0 || namesIndex >= sectionCount || sectionCount > fileSize / sizeof(Elf64_Shdr) ||
        header.e_shoff > fileSize - sectionCount * sizeof(Elf64_Shdr))
        return false;

    Elf64_Shdr names;
    if (!sectionHeader(namesIndex, names) || names.sh_type != SHT_STRTAB)
        return false;
    if (names.sh_size > fileSize)
        return false;
    std::vector<char> nameTable(static_cast<std::size_t>(names.sh_size));
    if (!readAt(in, fileSize, names.sh_offset, nameTable.data(), nameTable.size()))
        return false;

    for (std::uint64_t index = 1; index < sectionCount; ++index) {
        Elf64_Shdr candidate;
        if (!sectionHeader(index, candidate))
            return false;
        if (candidate.sh_name >= nameTable.size())
            continue;
        const char *name = nameTable.data() + candidate.sh_name;
        const std::size_t room = nameTable.size() - candidate.sh_name;
        if (strnlen(name, room) != sizeof kSectionName - 1 ||
            std::memcmp(name, kSectionName, sizeof kSectionName) != 0)
            continue;
        if (candidate.sh_type == SHT_NOBITS || candidate.sh_size < kHeaderSize ||
            candidate.sh_size > kLargestRecord)
            return false;
        section.resize(static_cast<std::size_t>(candidate.sh_size));
        return readAt(in, fileSize, candidate.sh_offset, section.data(), section.size());
    }
    return false;
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Reads a zero-terminated text at `offset` within `end`; false when no zero ends it in time.
bool readText(const std::vector<unsigned char> &bytes, std::size_t &offset, std::size_t end,
              std::string &out) {
    const auto *start = bytes.data() + offset;
    const void *zero = std::memchr(start, 0, end - offset);
    if (zero == nullptr)
        return false;
    const auto length = static_cast<std::size_t>(static_cast<const unsigned char *>(zero) - start);
    out.assign(reinterpret_cast<const char *>(start), length);
    offset += length + 1;
    return true;
}

bool parseRecord(const std::vector<unsigned char> &bytes, VersionRecord &record) {
    if (bytes.size() < kHeaderSize || wordAt(bytes, 0) != kSignature || wordAt(bytes, 4) != kStructVersion)
        return false;
    for (std::size_t i = 56; i < 64; ++i) {
        if (!isHexDigit(static_cast<char>(bytes[i])))
            return false;
    }
    const std::uint32_t stringBytes = wordAt(bytes, 64);
    if (stringBytes == 0 || stringBytes > bytes.size() - kHeaderSize)
        return false;

    VersionRecord parsed;
    parsed.fileVersion = versionFrom(wordAt(bytes, 8), wordAt(bytes, 12));
    parsed.productVersion = versionFrom(wordAt(bytes, 16), wordAt(bytes, 20));

    std::size_t offset = kHeaderSize;
    const std::size_t end = kHeaderSize + stringBytes;
    for (;;) {
        std::string key;
        if (offset >= end || !readText(bytes, offset, end, key))
            return false;
        if (key.empty())
            break; // the table's end
        std::string value;
        if (offset >= end || !readText(bytes, offset, end, value))
            return false;
        parsed.strings[key] = value;
    }
    record = std::move(parsed);
    return true;
}

} // namespace

std::string FixedFileVersion::toString() const {
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(release) + '.' +
           std::to_string(build);
}

bool readVersionRecord(const std::string &path, VersionRecord &record) {
    try {
        std::vector<unsigned char> section;
        return readRecordSection(path, section) && parseRecord(section, record);
    } catch (const std::exception &) {
        // Out of memory for a hostile section size and the like: not a readable record.
        return false;
    }
}

FixedFileVersion programFileVersion() {
    VersionRecord record;
    if (!readVersionRecord("/proc/self/exe", record))
        return {};
    return record.fileVersion;
}

} // namespace anchortrawler::shell
