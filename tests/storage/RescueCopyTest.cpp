#include "storage/RescueCopy.h"

#include "storage/StorageTestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace anchortrawler::storage {
namespace {

using testing::FreshDirectoryTest;
using testing::namesIn;
using testing::readWholeFile;
using testing::runInChild;

const std::string kSkip = "skip: ";
// 2026-02-01 10:11:12 UTC.
constexpr std::time_t kWhen = 1769940672;
constexpr pid_t kPid = 4242;
const std::string kName = "links-2026-02-01-101112-4242.txt";

struct FolderCase {
    const char *name;
    std::optional<std::string> stateHome;
    std::optional<std::string> dataHome;
    std::optional<std::string> home;
    std::vector<std::string> folders;
};

class RescueFolderRules : public ::testing::TestWithParam<FolderCase> {};

TEST_P(RescueFolderRules, FollowTheBaseDirectoryRules) {
    const FolderCase &c = GetParam();
    const auto raw = [](const std::optional<std::string> &value) { return value ? value->c_str() : nullptr; };
    EXPECT_EQ(rescueFolders(raw(c.stateHome), raw(c.dataHome), raw(c.home)), c.folders);
}

INSTANTIATE_TEST_SUITE_P(
    Places, RescueFolderRules,
    ::testing::Values(
        FolderCase{"BothSet",
                   "/x/state",
                   "/x/data",
                   "/home/u",
                   {"/x/state/anchortrawler/rescue", "/x/data/anchortrawler/rescue"}},
        FolderCase{
            "UnsetUsesHome",
            std::nullopt,
            std::nullopt,
            "/home/u/",
            {"/home/u/.local/state/anchortrawler/rescue", "/home/u/.local/share/anchortrawler/rescue"}},
        FolderCase{
            "EmptyAndRelativeCountAsUnset",
            "",
            "data",
            "/home/u",
            {"/home/u/.local/state/anchortrawler/rescue", "/home/u/.local/share/anchortrawler/rescue"}},
        FolderCase{"OneBaseForBoth", "/x/", "/x", std::nullopt, {"/x/anchortrawler/rescue"}},
        FolderCase{"TheRootFolder", "/", std::nullopt, std::nullopt, {"/anchortrawler/rescue"}},
        FolderCase{"OnlyTheStateHome", "/x/state", std::nullopt, "home", {"/x/state/anchortrawler/rescue"}},
        FolderCase{"NoHomeNoVariables", std::nullopt, std::nullopt, std::nullopt, {}}),
    [](const ::testing::TestParamInfo<FolderCase> &row) { return std::string(row.param.name); });

// Local time is what the name shows; UTC makes the expected name fixed.
class RescueCopyTest : public FreshDirectoryTest {
protected:
    void SetUp() override {
        FreshDirectoryTest::SetUp();
        const char *zone = std::getenv("TZ");
        m_previousZone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        if (m_previousZone)
            ::setenv("TZ", m_previousZone->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        FreshDirectoryTest::TearDown();
    }

    std::string folder(const std::string &name) const { return directory() + "/" + name; }

private:
    std::optional<std::string> m_previousZone;
};

mode_t modeOf(const std::string &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(RescueCopyTest, NameCarriesDateTimeAndProcess) {
    EXPECT_EQ(rescueFileName(kWhen, kPid), kName);
    EXPECT_EQ(rescueFileName(kWhen + 3600 * 14, 7), "links-2026-02-02-001112-7.txt");
}

TEST_F(RescueCopyTest, MakesPrivateFoldersAndAPrivateFile) {
    // umask 0 shows the modes the code asks for rather than those the umask leaves.
    const mode_t previous = ::umask(0);
    const RescueOutcome outcome =
        writeRescueCopy({folder("state/anchortrawler/rescue")}, "a\r\nb\r\n", kWhen, kPid);
    ::umask(previous);
    ASSERT_TRUE(outcome.written) << outcome.failure;
    EXPECT_EQ(outcome.path, folder("state/anchortrawler/rescue/") + kName);
    EXPECT_EQ(readWholeFile(outcome.path), std::optional<std::string>("a\r\nb\r\n"));
    EXPECT_EQ(modeOf(outcome.path), 0600u);
    EXPECT_EQ(modeOf(folder("state")), 0700u);
    EXPECT_EQ(modeOf(folder("state/anchortrawler/rescue")), 0700u);
    EXPECT_TRUE(outcome.failure.empty());
}

TEST_F(RescueCopyTest, AnEmptyListGivesAnEmptyFile) {
    const RescueOutcome outcome = writeRescueCopy({folder("rescue")}, "", kWhen, kPid);
    ASSERT_TRUE(outcome.written) << outcome.failure;
    EXPECT_EQ(readWholeFile(outcome.path), std::optional<std::string>(""));
}

TEST_F(RescueCopyTest, NoCopyIsOverwritten) {
    const RescueOutcome first = writeRescueCopy({folder("rescue")}, "first\r\n", kWhen, kPid);
    const RescueOutcome second = writeRescueCopy({folder("rescue")}, "second\r\n", kWhen, kPid);
    ASSERT_TRUE(first.written && second.written);
    EXPECT_EQ(second.path, folder("rescue/links-2026-02-01-101112-4242-2.txt"));
    EXPECT_EQ(readWholeFile(first.path), std::optional<std::string>("first\r\n"));
    EXPECT_EQ(readWholeFile(second.path), std::optional<std::string>("second\r\n"));
}

TEST_F(RescueCopyTest, ALinkAtTheNameIsNeitherFollowedNorReplaced) {
    ASSERT_EQ(::mkdir("rescue", 0700), 0);
    ASSERT_EQ(::symlink("../elsewhere", ("rescue/" + kName).c_str()), 0);
    const RescueOutcome outcome = writeRescueCopy({folder("rescue")}, "list\r\n", kWhen, kPid);
    ASSERT_TRUE(outcome.written) << outcome.failure;
    EXPECT_EQ(outcome.path, folder("rescue/links-2026-02-01-101112-4242-2.txt"));
    EXPECT_EQ(::access("elsewhere", F_OK), -1);
}

TEST_F(RescueCopyTest, ARefusedFolderPassesToTheNext) {
    testing::writeWholeFile("state", "a file where a folder should be");
    const RescueOutcome outcome = writeRescueCopy(
        {folder("state/anchortrawler/rescue"), folder("data/anchortrawler/rescue")}, "list\r\n", kWhen, kPid);
    ASSERT_TRUE(outcome.written) << outcome.failure;
    EXPECT_EQ(outcome.path, folder("data/anchortrawler/rescue/") + kName);
    EXPECT_TRUE(outcome.failure.empty());
}

TEST_F(RescueCopyTest, NoUsableFolderSaysWhyForEach) {
    testing::writeWholeFile("state", "");
    testing::writeWholeFile("data", "");
    const RescueOutcome outcome =
        writeRescueCopy({folder("state/rescue"), folder("data/rescue")}, "list\r\n", kWhen, kPid);
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.path.empty());
    EXPECT_EQ(outcome.failure,
              folder("state/rescue") + ": Not a directory; " + folder("data/rescue") + ": Not a directory");

    const RescueOutcome none = writeRescueCopy({}, "list\r\n", kWhen, kPid);
    EXPECT_FALSE(none.written);
    EXPECT_NE(none.failure.find("no folder"), std::string::npos) << none.failure;
}

TEST_F(RescueCopyTest, AnUnwritableFolderAsNobody) {
    ASSERT_EQ(::chmod(directory().c_str(), 0755), 0); // nobody must reach the folder
    ASSERT_EQ(::mkdir("rescue", 0755), 0);
    const std::string where = folder("rescue");
    const testing::ChildOutcome child = runInChild([where] {
        if (!testing::becomeNobody())
            return kSkip + "cannot become nobody";
        const RescueOutcome outcome = writeRescueCopy({where}, "list\r\n", kWhen, kPid);
        return std::string(outcome.written ? "written " : "refused ") + outcome.failure;
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.report, "refused " + where + ": Permission denied");
    EXPECT_TRUE(namesIn(where).empty());
}

TEST_F(RescueCopyTest, ACopyThatDoesNotFitIsRemovedAndTheNextFolderTakesIt) {
    const std::string full = folder("full");
    const std::string next = folder("next");
    ASSERT_EQ(::mkdir("full", 0700), 0);
    const std::string list(256 * 1024, 'x');
    const testing::ChildOutcome child = runInChild([full, next, &list] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kSkip + "no private mounts: " + std::strerror(errno);
        if (::mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
            return kSkip + "mount tmpfs: " + std::strerror(errno);
        const RescueOutcome outcome = writeRescueCopy({full, next}, list, kWhen, kPid);
        std::string report = outcome.written ? outcome.path : "refused " + outcome.failure;
        report += namesIn(full).empty() ? "" : " [left in the full folder]";
        const std::optional<std::string> written = readWholeFile(outcome.path);
        report += written == list ? "" : " [not whole]";
        ::umount2(full.c_str(), MNT_DETACH);
        return report;
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.report, next + "/" + kName);
}

TEST(RescueReport, NamesTheCopyOrSaysTheListIsLost) {
    RescueOutcome written;
    written.written = true;
    written.path = "/home/u/.local/state/anchortrawler/rescue/" + kName;
    EXPECT_EQ(
        rescueReport("Cannot create file \"/w/links.txt\". Is a directory", written),
        "anchortrawler: links.txt could not be saved (Cannot create file \"/w/links.txt\". Is a directory); "
        "the list is saved in /home/u/.local/state/anchortrawler/rescue/" +
            kName);

    RescueOutcome lost;
    lost.failure = "/x/rescue: Permission denied";
    EXPECT_EQ(rescueReport("Stream write error", lost),
              "anchortrawler: links.txt could not be saved (Stream write error), nor a rescue copy "
              "(/x/rescue: Permission denied); the list is lost");
}

} // namespace
} // namespace anchortrawler::storage
