#pragma once

#include "versioninfo/FixedFileVersion.h"

#include <map>
#include <string>

namespace anchortrawler::versioninfo {

// The version record of a program file: its fixed part and its string table.
struct VersionRecord {
    FixedFileVersion fileVersion;
    FixedFileVersion productVersion;
    std::map<std::string, std::string> strings; // UTF-8 keys and values
};

} // namespace anchortrawler::versioninfo
