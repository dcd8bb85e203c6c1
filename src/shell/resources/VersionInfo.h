#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace anchortrawler::shell {

// The fixed file version recorded in a program file: major and minor form the most significant
// 32-bit word, release and build the least significant one.
struct FixedFileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t release = 0;
    std::uint16_t build = 0;

    // "major.minor.release.build", plain decimal numbers.
    std::string toString() const;
};

// The version record of a program file: its fixed part and its string table.
struct VersionRecord {
    FixedFileVersion fileVersion;
    FixedFileVersion productVersion;
    std::map<std::string, std::string> strings; // UTF-8 keys and values
};

// Reads the version record embedded in the program file at `path`. Returns false when the file
// cannot be read or holds no valid record.
bool readVersionRecord(const std::string &path, VersionRecord &record);

// The fixed file version of the running program file (found through /proc/self/exe), all zeros
// when it cannot be read.
FixedFileVersion programFileVersion();

} // namespace anchortrawler::shell
