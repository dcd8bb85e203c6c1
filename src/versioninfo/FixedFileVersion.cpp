#include "versioninfo/FixedFileVersion.h"

namespace anchortrawler::versioninfo {

std::string FixedFileVersion::toString() const {
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(release) + '.' +
           std::to_string(build);
}

} // namespace anchortrawler::versioninfo
