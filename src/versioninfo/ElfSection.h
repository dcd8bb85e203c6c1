#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace anchortrawler::versioninfo {

// Reads the bytes of the first section named `name` in the ELF64 little-endian file at `path`.
// No bytes when the file cannot be read, is not such a file, or that section holds no data or
// more than `largestSize` bytes.
//
// Written by hand on purpose: a library (libelf, libbfd) would be a dependency for reading one
// section of the program's own file, where a few dozen lines of bounds-checked reads suffice.
std::optional<std::string> readElfSection(const std::string &path, std::string_view name,
                                          std::uint64_t largestSize);

} // namespace anchortrawler::versioninfo
