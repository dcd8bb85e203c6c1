#pragma once

#include <cstdint>
#include <string>

namespace anchortrawler::versioninfo {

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

} // namespace anchortrawler::versioninfo
