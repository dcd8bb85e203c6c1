#include "VersionRecordBytes.h"

namespace anchortrawler::versioninfo::fixtures {

void putWord(std::string &bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < layout::kWordSize; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::string recordBytes(const RecordContent &content) {
    std::string strings;
    for (const auto &[key, value] : content.strings) {
        strings += key;
        strings += '\0';
        strings += value;
        strings += '\0';
    }
    strings += '\0';

    std::string bytes(layout::kHeaderSize, '\0');
    auto put = [&](layout::Word word, std::uint32_t value) {
        putWord(bytes, layout::wordOffset(word), value);
    };
    put(layout::kSignatureWord, content.signature);
    put(layout::kStructVersionWord, content.structVersion);
    put(layout::kFileVersionMsWord,
        layout::versionWord(content.fileVersion.major, content.fileVersion.minor));
    put(layout::kFileVersionLsWord,
        layout::versionWord(content.fileVersion.release, content.fileVersion.build));
    put(layout::kProductVersionMsWord,
        layout::versionWord(content.productVersion.major, content.productVersion.minor));
    put(layout::kProductVersionLsWord,
        layout::versionWord(content.productVersion.release, content.productVersion.build));
    put(layout::kFileFlagsMaskWord, layout::kFileFlagsMask);
    put(layout::kFileTypeWord, layout::kFileTypeApplication);
    put(layout::kTranslationWord, layout::kTranslation);
    std::string tableName = content.tableName;
    tableName.resize(layout::kTableNameSize, '\0');
    bytes.replace(layout::kTableNameOffset, layout::kTableNameSize, tableName);
    putWord(bytes, layout::kStringBytesOffset, static_cast<std::uint32_t>(strings.size()));
    return bytes + strings;
}

} // namespace anchortrawler::versioninfo::fixtures
