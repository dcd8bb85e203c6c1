#include "versioninfo/ProgramFileVersion.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

using namespace anchortrawler::versioninfo;

TEST(ProgramFileVersion, NoRecordWhereThereIsNoProgramFile) {
    VersionRecord record;
    EXPECT_FALSE(readVersionRecord("/nonexistent/anchortrawler", record));

    char folder[] = "/tmp/versioninfo-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    EXPECT_FALSE(readVersionRecord(folder, record));
    rmdir(folder);
}

TEST(ProgramFileVersion, ReadsAsZerosForAProgramWithoutARecord) {
    // This test program is a whole ELF file that carries no record.
    EXPECT_EQ(programFileVersion().toString(), "0.0.0.0");
}
