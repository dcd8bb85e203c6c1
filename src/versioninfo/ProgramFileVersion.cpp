#include "versioninfo/ProgramFileVersion.h"

#include "versioninfo/ElfSection.h"
#include "versioninfo/VersionRecordDecoder.h"
#include "versioninfo/VersionRecordLayout.h"

#include <exception>
#include <utility>

namespace anchortrawler::versioninfo {

bool readVersionRecord(const std::string &path, VersionRecord &record) {
    try {
        const std::optional<std::string> section =
            readElfSection(path, layout::kSectionName, layout::kLargestRecord);
        if (!section)
            return false;
        std::optional<VersionRecord> decoded = decodeVersionRecord(*section);
        if (!decoded)
            return false;
        record = std::move(*decoded);
        return true;
    } catch (const std::exception &) {
        // Out of memory and the like: not a readable record.
        return false;
    }
}

FixedFileVersion programFileVersion() {
    VersionRecord record;
    if (!readVersionRecord("/proc/self/exe", record))
        return {};
    return record.fileVersion;
}

} // namespace anchortrawler::versioninfo
