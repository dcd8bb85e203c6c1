#pragma once

#include "versioninfo/VersionRecord.h"

#include <optional>
#include <string_view>

namespace anchortrawler::versioninfo {

// Decodes the bytes of a version record section (VersionRecordLayout.h). Bytes past the string
// block (the section's padding) are ignored. No record when the bytes are not a whole valid one.
std::optional<VersionRecord> decodeVersionRecord(std::string_view bytes);

} // namespace anchortrawler::versioninfo
