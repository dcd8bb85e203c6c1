#include "versioninfo/FixedFileVersion.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

using anchortrawler::versioninfo::FixedFileVersion;

namespace {

struct VersionText {
    const char *name;
    std::uint16_t major, minor, release, build;
    std::string text;
};

void PrintTo(const VersionText &row, std::ostream *out) {
    *out << row.name;
}

class FixedFileVersionText : public ::testing::TestWithParam<VersionText> {};

TEST_P(FixedFileVersionText, IsFourDecimalNumbers) {
    const VersionText &row = GetParam();
    FixedFileVersion version;
    version.major = row.major;
    version.minor = row.minor;
    version.release = row.release;
    version.build = row.build;
    EXPECT_EQ(version.toString(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, FixedFileVersionText,
    ::testing::Values(VersionText{"Unreadable", 0, 0, 0, 0, "0.0.0.0"},
                      VersionText{"ThisBuild", 1, 0, 6933, 38902, "1.0.6933.38902"},
                      VersionText{"LargestWords", 65535, 65535, 65535, 65535, "65535.65535.65535.65535"},
                      VersionText{"NoLeadingZeros", 10, 1, 100, 7, "10.1.100.7"}),
    [](const ::testing::TestParamInfo<VersionText> &row) { return std::string(row.param.name); });

} // namespace
