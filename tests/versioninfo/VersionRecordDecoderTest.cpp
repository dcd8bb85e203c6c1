#include "versioninfo/VersionRecordDecoder.h"

#include "VersionRecordBytes.h"
#include "versioninfo/VersionRecordLayout.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <ostream>
#include <string>

using namespace anchortrawler::versioninfo;
using fixtures::putWord;
using fixtures::recordBytes;
using fixtures::RecordContent;

namespace {

FixedFileVersion version(std::uint16_t major, std::uint16_t minor, std::uint16_t release,
                         std::uint16_t build) {
    FixedFileVersion out;
    out.major = major;
    out.minor = minor;
    out.release = release;
    out.build = build;
    return out;
}

RecordContent sampleContent() {
    RecordContent content;
    content.fileVersion = version(1, 2, 0x1B15, 0xFFFF);
    content.productVersion = version(0x8000, 7, 0, 9);
    content.strings = {
        {"CompanyName", "Anchortrawler Team"}, {"FileDescription", "граббер всех ссылок"}, {"Empty", ""}};
    return content;
}

std::uint32_t stringBytes(const std::string &bytes) {
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < layout::kWordSize; ++i)
        size |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[layout::kStringBytesOffset + i]))
                << (8 * i);
    return size;
}

} // namespace

TEST(VersionRecordDecoder, ReadsTheFixedPartAndTheStringTable) {
    const auto record = decodeVersionRecord(recordBytes(sampleContent()));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileVersion.toString(), "1.2.6933.65535");
    EXPECT_EQ(record->productVersion.toString(), "32768.7.0.9");
    const std::map<std::string, std::string> expected = {
        {"CompanyName", "Anchortrawler Team"}, {"FileDescription", "граббер всех ссылок"}, {"Empty", ""}};
    EXPECT_EQ(record->strings, expected);
}

TEST(VersionRecordDecoder, IgnoresTheSectionsPaddingAfterTheStringBlock) {
    std::string bytes = recordBytes(sampleContent());
    bytes.append(3, '\0');
    const auto record = decodeVersionRecord(bytes);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->strings.size(), 3u);
}

// One byte more is the "Oversized" damage below.
TEST(VersionRecordDecoder, TakesARecordOfTheLargestSize) {
    std::string bytes = recordBytes(sampleContent());
    bytes.resize(layout::kLargestRecord, '\0');
    EXPECT_TRUE(decodeVersionRecord(bytes));
}

// A valid record spoilt in one way.
struct Damage {
    const char *name;
    std::function<void(std::string &bytes)> spoil;
};

void PrintTo(const Damage &damage, std::ostream *out) {
    *out << damage.name;
}

class DamagedRecord : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedRecord, IsNoRecord) {
    std::string bytes = recordBytes(sampleContent());
    ASSERT_TRUE(decodeVersionRecord(bytes));
    GetParam().spoil(bytes);
    EXPECT_FALSE(decodeVersionRecord(bytes));
}

auto cutTo(std::size_t size) {
    return [size](std::string &bytes) { bytes.resize(size); };
}

INSTANTIATE_TEST_SUITE_P(
    Decoder, DamagedRecord,
    ::testing::Values(
        Damage{"Empty", cutTo(0)}, Damage{"SignatureOnly", cutTo(layout::kWordSize)},
        Damage{"HeaderCutShort", cutTo(layout::kHeaderSize - 1)},
        Damage{"HeaderOnly", cutTo(layout::kHeaderSize)},
        Damage{"LastByteMissing", [](std::string &b) { b.pop_back(); }},
        Damage{"CutInsideTheStrings", [](std::string &b) { b.resize(layout::kHeaderSize + 20); }},
        Damage{"WrongSignature", [](std::string &b) { b[layout::wordOffset(layout::kSignatureWord)] = 0; }},
        Damage{"WrongStructureVersion",
               [](std::string &b) { b[layout::wordOffset(layout::kStructVersionWord) + 2] = 2; }},
        Damage{"TableNameNotHexadecimal", [](std::string &b) { b[layout::kTableNameOffset] = 'Z'; }},
        Damage{"TableNameEndsInAZero",
               [](std::string &b) { b[layout::kTableNameOffset + layout::kTableNameSize - 1] = '\0'; }},
        Damage{"StringBlockLargerThanTheRecord",
               [](std::string &b) { putWord(b, layout::kStringBytesOffset, 0x7FFFFFFFu); }},
        Damage{"StringBlockOneBytePastTheEnd",
               [](std::string &b) { putWord(b, layout::kStringBytesOffset, stringBytes(b) + 1); }},
        Damage{"StringBlockAtTheLargestSize",
               [](std::string &b) { putWord(b, layout::kStringBytesOffset, 0xFFFFFFFFu); }},
        Damage{"EmptyStringBlock", [](std::string &b) { putWord(b, layout::kStringBytesOffset, 0); }},
        Damage{"StringsWithoutTheirTerminatingZeros",
               [](std::string &b) {
                   for (std::size_t i = layout::kHeaderSize; i < b.size(); ++i) {
                       if (b[i] == '\0')
                           b[i] = 'x';
                   }
               }},
        // The block ends after a key whose value is missing: an odd number of texts.
        Damage{"KeyWithoutItsValue",
               [](std::string &b) {
                   b.resize(layout::kHeaderSize);
                   b += std::string("CompanyName\0", 12);
                   putWord(b, layout::kStringBytesOffset, 12);
               }},
        Damage{"TableWithoutItsEnd",
               [](std::string &b) {
                   b.pop_back();
                   putWord(b, layout::kStringBytesOffset, stringBytes(b) - 1);
               }},
        Damage{"Oversized", [](std::string &b) { b.resize(layout::kLargestRecord + 1, '\0'); }}),
    [](const ::testing::TestParamInfo<Damage> &row) { return std::string(row.param.name); });
