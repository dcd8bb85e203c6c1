#pragma once

#include "versioninfo/FixedFileVersion.h"
#include "versioninfo/VersionRecord.h"

#include <string>

namespace anchortrawler::versioninfo {

// Reads the version record embedded in the program file at `path`. Returns false, leaving `record`
// as it was, when the file cannot be read or holds no valid record.
bool readVersionRecord(const std::string &path, VersionRecord &record);

// The fixed file version of the running program file (found through /proc/self/exe), all zeros
// when it cannot be read.
FixedFileVersion programFileVersion();

} // namespace anchortrawler::versioninfo
