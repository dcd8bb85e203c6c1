#include "versioninfo/ElfSection.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <limits>
#include <vector>

namespace anchortrawler::versioninfo {

namespace {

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

} // namespace

std::optional<std::string> readElfSection(const std::string &path, std::string_view name,
                                          std::uint64_t largestSize) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(end);

    Elf64_Ehdr header;
    if (!readAt(in, fileSize, 0, &header, sizeof header))
        return std::nullopt;
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shoff == 0)
        return std::nullopt;

    auto sectionHeader = [&](std::uint64_t index, Elf64_Shdr &out) {
        return index <= (std::numeric_limits<std::uint64_t>::max() - header.e_shoff) / sizeof(Elf64_Shdr) &&
               readAt(in, fileSize, header.e_shoff + index * sizeof(Elf64_Shdr), &out, sizeof out);
    };

    // Large files keep the real section count and name-table index in the first section header.
    Elf64_Shdr first;
    if (!sectionHeader(0, first))
        return std::nullopt;
    const std::uint64_t sectionCount = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
    const std::uint64_t namesIndex = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
    // The whole table of section headers lies within the file.
    if (sectionCount == 0 || namesIndex >= sectionCount || sectionCount > fileSize / sizeof(Elf64_Shdr) ||
        header.e_shoff > fileSize - sectionCount * sizeof(Elf64_Shdr))
        return std::nullopt;

    Elf64_Shdr names;
    if (!sectionHeader(namesIndex, names) || names.sh_type != SHT_STRTAB)
        return std::nullopt;
    if (names.sh_size > fileSize)
        return std::nullopt;
    std::vector<char> nameTable(static_cast<std::size_t>(names.sh_size));
    if (!readAt(in, fileSize, names.sh_offset, nameTable.data(), nameTable.size()))
        return std::nullopt;

    for (std::uint64_t index = 1; index < sectionCount; ++index) {
        Elf64_Shdr candidate;
        if (!sectionHeader(index, candidate))
            return std::nullopt;
        if (candidate.sh_name >= nameTable.size())
            continue;
        const char *candidateName = nameTable.data() + candidate.sh_name;
        const std::size_t room = nameTable.size() - candidate.sh_name;
        if (strnlen(candidateName, room) != name.size() ||
            std::memcmp(candidateName, name.data(), name.size()) != 0)
            continue;
        if (candidate.sh_type == SHT_NOBITS || candidate.sh_size > largestSize)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(candidate.sh_size), '\0');
        if (!readAt(in, fileSize, candidate.sh_offset, bytes.data(), bytes.size()))
            return std::nullopt;
        return bytes;
    }
    return std::nullopt;
}

} // namespace anchortrawler::versioninfo
