#pragma once

#include "versioninfo/FixedFileVersion.h"
#include "versioninfo/VersionRecordLayout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace anchortrawler::versioninfo::fixtures {

// What goes into a record the tests compose; the defaults make a valid one.
struct RecordContent {
    std::uint32_t signature = layout::kSignature;
    std::uint32_t structVersion = layout::kStructVersion;
    FixedFileVersion fileVersion;
    FixedFileVersion productVersion;
    std::string tableName = layout::kTableName;
    std::vector<std::pair<std::string, std::string>> strings;
};

// The record's bytes as the layout has them, the string block ended by its empty key.
std::string recordBytes(const RecordContent &content);

// Writes `value` as a 32-bit little-endian word at `offset`.
void putWord(std::string &bytes, std::size_t offset, std::uint32_t value);

} // namespace anchortrawler::versioninfo::fixtures
