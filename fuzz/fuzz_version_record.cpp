#include "versioninfo/VersionRecordDecoder.h"
#include "versioninfo/VersionRecordLayout.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace anchortrawler::versioninfo;

// The input is a version record section's bytes, as the program file's reader hands them over.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const auto record = decodeVersionRecord(bytes);
    if (!record)
        return 0;
    // What a decoded record promises its users: it came from a record of bounded size, its texts
    // fit in the string block and none of them holds a zero.
    if (size < layout::kHeaderSize || size > layout::kLargestRecord)
        std::abort();
    std::size_t textBytes = 0;
    for (const auto &[key, value] : record->strings) {
        if (key.empty() || key.find('\0') != key.npos || value.find('\0') != value.npos)
            std::abort();
        textBytes += key.size() + value.size() + 2;
    }
    if (textBytes > size - layout::kHeaderSize)
        std::abort();
    (void)record->fileVersion.toString();
    (void)record->productVersion.toString();
    return 0;
}
