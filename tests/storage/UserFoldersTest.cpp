#include "storage/UserFolders.h"

#include "storage/StorageTestSupport.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace anchortrawler::storage {
namespace {

using testing::FreshDirectoryTest;

mode_t modeOf(const std::string &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class UserFolders : public FreshDirectoryTest {};

TEST_F(UserFolders, NewFoldersArePrivateAndExistingOnesKeepTheirMode) {
    ASSERT_EQ(::mkdir("open", 0755), 0);
    ASSERT_EQ(::chmod("open", 0755), 0);
    const mode_t previous = ::umask(0);
    const int result = makeFolders(directory() + "/open/a/b");
    ::umask(previous);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(modeOf("open"), 0755u);
    EXPECT_EQ(modeOf("open/a"), 0700u);
    EXPECT_EQ(modeOf("open/a/b"), 0700u);
    EXPECT_EQ(makeFolders(directory() + "/open/a/b"), 0) << "an existing folder is fine";
}

TEST_F(UserFolders, AFileInTheWayIsRefused) {
    testing::writeWholeFile("file", "x");
    EXPECT_EQ(makeFolders(directory() + "/file"), ENOTDIR);
    EXPECT_EQ(makeFolders(directory() + "/file/below"), ENOTDIR);
    EXPECT_EQ(makeFolders(""), ENOENT);
}

} // namespace
} // namespace anchortrawler::storage
