/*
 * Exercises the profile from path to claim: where its folders lie, the lock that gives it one
 * holder, and the claim that sets up the folders and takes the lock. Path rules are checked as
 * plain strings, the rest mostly on real folders in a fresh directory. Questions about another
 * holder are put to a child process, whose answer comes back as text and is judged by the parent.
 * Faults that change the user or the mounts are also set up in a child, so they end with it.
 */
#include "profile/ProfileClaim.h"
#include "profile/ProfileLock.h"
#include "profile/ProfilePlace.h"
#include "storage/StorageTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace anchortrawler::profile {
namespace {

using storage::testing::FreshDirectoryTest;
using storage::testing::runInChild;

const std::string kSkip = "skip: ";

struct PlaceCase {
    const char *name;
    std::optional<std::string> dataHome;
    std::optional<std::string> cacheHome;
    std::optional<std::string> home;
    std::string profileFolder;
    std::string cacheFolder;
};

class ProfilePlaceRules : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ProfilePlaceRules, FollowTheBaseDirectoryRules) {
    const PlaceCase &c = GetParam();
    const auto raw = [](const std::optional<std::string> &value) { return value ? value->c_str() : nullptr; };
    const ProfilePlace place = ProfilePlace::from(raw(c.dataHome), raw(c.cacheHome), raw(c.home));
    EXPECT_EQ(place.profileFolder, c.profileFolder);
    EXPECT_EQ(place.cacheFolder, c.cacheFolder);
    // An empty profile folder must bring an empty lock path, not "/lock" in the root folder.
    EXPECT_EQ(place.lockFile, c.profileFolder.empty() ? "" : c.profileFolder + "/lock");
}

// The two bases are settled separately: OneSetOneFromHome takes data from its variable and cache
// from home. A value counts only if it is absolute, so "data" falls back to /home/u/.local/share,
// and a relative home leaves both folders empty.
INSTANTIATE_TEST_SUITE_P(
    Places, ProfilePlaceRules,
    ::testing::Values(
        PlaceCase{"BothSet", "/x/data", "/x/cache", "/home/u", "/x/data/anchortrawler/profile",
                  "/x/cache/anchortrawler/profile"},
        PlaceCase{"UnsetUsesHome", std::nullopt, std::nullopt, "/home/u",
                  "/home/u/.local/share/anchortrawler/profile", "/home/u/.cache/anchortrawler/profile"},
        PlaceCase{"EmptyCountsAsUnset", "", "", "/home/u", "/home/u/.local/share/anchortrawler/profile",
                  "/home/u/.cache/anchortrawler/profile"},
        PlaceCase{"RelativeCountsAsUnset", "data", "./cache", "/home/u",
                  "/home/u/.local/share/anchortrawler/profile", "/home/u/.cache/anchortrawler/profile"},
        PlaceCase{"TrailingSlashes", "/x/data//", "/x/cache/", "/home/u", "/x/data/anchortrawler/profile",
                  "/x/cache/anchortrawler/profile"},
        PlaceCase{"OneSetOneFromHome", "/x/data", std::nullopt, "/home/u/", "/x/data/anchortrawler/profile",
                  "/home/u/.cache/anchortrawler/profile"},
        PlaceCase{"NoHomeNoVariables", std::nullopt, std::nullopt, std::nullopt, "", ""},
        PlaceCase{"RelativeHome", std::nullopt, std::nullopt, "home", "", ""}),
    [](const ::testing::TestParamInfo<PlaceCase> &row) { return std::string(row.param.name); });

// Gives 0 when the path cannot be read, which matches none of the modes expected here. The mask
// keeps the permission, set-id and sticky bits and drops the file type.
mode_t modeOf(const std::string &path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Whether process `pid` runs a program whose file is named `name` (within five seconds).
bool waitUntilRunning(pid_t pid, const std::string &name) {
    const std::string exe = "/proc/" + std::to_string(pid) + "/exe";
    for (int attempt = 0; attempt < 500; ++attempt) {
        char target[4096];
        const ssize_t length = ::readlink(exe.c_str(), target, sizeof target - 1);
        if (length > 0) {
            const std::string path(target, static_cast<std::size_t>(length));
            // The slash is part of the comparison, so a longer name ending in the same letters
            // does not match. For "/usr/bin/sleep" and "sleep" it starts at 14 - 5 - 1 = 8 and
            // compares "/sleep".
            if (path.size() > name.size() &&
                path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
                return true;
        }
        ::usleep(10000);
    }
    return false;
}

class ProfileLockTest : public FreshDirectoryTest {
protected:
    std::string lockFile() const { return directory() + "/lock"; }
    // What a fresh process sees when it tries the lock now.
    ProfileLock::Outcome outcomeInAnotherProcess() const {
        // The child's lock goes away with the child, so a probe that answers Taken does not hold
        // the file afterwards. The outcome travels as its number, written as text.
        const std::string path = lockFile();
        const storage::testing::ChildOutcome child = runInChild([path] {
            ProfileLock lock;
            return std::to_string(static_cast<int>(lock.tryTake(path)));
        });
        EXPECT_TRUE(child.exitedNormally) << child.report;
        return static_cast<ProfileLock::Outcome>(std::stoi(child.report));
    }
};

TEST_F(ProfileLockTest, OneHolderAtATime) {
    ProfileLock lock;
    ASSERT_EQ(lock.tryTake(lockFile()), ProfileLock::Outcome::Taken);
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(modeOf(lockFile()), 0600u);
    EXPECT_EQ(storage::testing::readWholeFile(lockFile()), std::to_string(::getpid()) + "\n");
    EXPECT_EQ(outcomeInAnotherProcess(), ProfileLock::Outcome::HeldByOther);
    lock.release();
    EXPECT_EQ(outcomeInAnotherProcess(), ProfileLock::Outcome::Taken);
}

TEST_F(ProfileLockTest, AKilledHolderLeavesAFileButNoLock) {
    // The pipe tells the parent when the lock is held; probing sooner could find it still free.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Taken after the fork, so the lock belongs to the child alone and the parent has no share
        // of it that could outlive the kill.
        ProfileLock lock;
        const char taken = lock.tryTake(lockFile()) == ProfileLock::Outcome::Taken ? 'y' : 'n';
        if (::write(ready[1], &taken, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    // With the parent's write end closed, a child that dies early gives end of file, and the read
    // returns 0 instead of blocking.
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(taken, 'y');
    EXPECT_EQ(outcomeInAnotherProcess(), ProfileLock::Outcome::HeldByOther);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    // The holder has been reaped, so its descriptors are closed and the lock went with them; the
    // file left behind must not count as a held lock.
    struct stat status {};
    EXPECT_EQ(::stat(lockFile().c_str(), &status), 0) << "the file stays";
    ProfileLock lock;
    EXPECT_EQ(lock.tryTake(lockFile()), ProfileLock::Outcome::Taken);
}

TEST_F(ProfileLockTest, AProgramStartedByTheHolderDoesNotKeepIt) {
    ProfileLock lock;
    ASSERT_EQ(lock.tryTake(lockFile()), ProfileLock::Outcome::Taken);
    pid_t helper = 0;
    // The helper sleeps far longer than the test needs, so it is still running when the lock is
    // released and probed.
    char sleep[] = "sleep";
    char seconds[] = "30";
    char *argv[] = {sleep, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&helper, "sleep", nullptr, nullptr, argv, environ), 0);
    // Until its exec the child shares the lock like any fork; only a program it runs must not.
    // (Some spawn implementations, the sanitizers' among them, return before the exec.)
    ASSERT_TRUE(waitUntilRunning(helper, "sleep"));
    lock.release();
    EXPECT_EQ(outcomeInAnotherProcess(), ProfileLock::Outcome::Taken);
    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
}

TEST_F(ProfileLockTest, ALockFileThatCannotBeOpenedFails) {
    ASSERT_EQ(::mkdir("lock", 0700), 0);
    ProfileLock lock;
    EXPECT_EQ(lock.tryTake(lockFile()), ProfileLock::Outcome::Failed);
    EXPECT_EQ(lock.errorNumber(), EISDIR);
    EXPECT_FALSE(lock.isHeld());
    // The link's target does not exist, so an open that followed the link and created files would
    // succeed and make it.
    ASSERT_EQ(::symlink("elsewhere", "linked"), 0);
    EXPECT_EQ(lock.tryTake(directory() + "/linked"), ProfileLock::Outcome::Failed) << "never through a link";
}

class ProfileClaimTest : public FreshDirectoryTest {
protected:
    // Both folders are given as absolute paths, so the home is not used. In a fresh directory
    // neither exists, and a claim has to create them with their parents.
    ProfilePlace place() const {
        return ProfilePlace::from((directory() + "/data").c_str(), (directory() + "/cache").c_str(),
                                  "/nonexistent");
    }
};

TEST_F(ProfileClaimTest, AFreshPlaceIsClaimedWithPrivateFolders) {
    ProfileClaim claim(place());
    ASSERT_EQ(claim.status(), ProfileClaim::Status::Claimed) << claim.problem();
    EXPECT_EQ(claim.fallbackNotice("anchortrawler"), "");
    EXPECT_EQ(modeOf(place().profileFolder), 0700u);
    EXPECT_EQ(modeOf(place().cacheFolder), 0700u);
    EXPECT_EQ(modeOf(directory() + "/data/anchortrawler"), 0700u);
    // The probe leaves nothing behind but the lock.
    EXPECT_EQ(storage::testing::namesIn(place().profileFolder), std::vector<std::string>{"lock"});
    EXPECT_TRUE(storage::testing::namesIn(place().cacheFolder).empty());
}

TEST_F(ProfileClaimTest, ASecondClaimWhileOneHoldsIsInUse) {
    ProfileClaim first(place());
    ASSERT_TRUE(first.isClaimed()) << first.problem();
    const ProfilePlace where = place();
    // The second claim is made in another process while the first still holds in this one; status
    // and notice share one line of text.
    const storage::testing::ChildOutcome child = runInChild([where] {
        ProfileClaim second(where);
        return std::to_string(static_cast<int>(second.status())) + " " +
               second.fallbackNotice("anchortrawler");
    });
    EXPECT_EQ(child.report,
              std::to_string(static_cast<int>(ProfileClaim::Status::InUse)) + " anchortrawler: the profile " +
                  where.profileFolder +
                  " is in use by another running copy; this one runs without it (nothing of its "
                  "visits is kept)");
}

struct UnusableCase {
    const char *name;
    // Sets the fault up in the working folder; returns kSkip + why when it cannot here.
    std::string (*plant)();
    // The start of the problem's text, after the folder's path.
    const char *problemEnd;
};

// A file where a parent folder is needed makes creating anything below it fail with ENOTDIR.
std::string dataFolderIsAFile() {
    storage::testing::writeWholeFile("data", "not a folder");
    return {};
}

// The data side stays usable, so the claim can only fail at the cache folder.
std::string cacheFolderIsAFile() {
    ::mkdir("cache", 0700);
    storage::testing::writeWholeFile("cache/anchortrawler", "not a folder");
    return {};
}

std::string folderIsReadOnly() {
    ::chmod(".", 0755); // nobody must reach the folder to meet the read-only one
    ::mkdir("data", 0755);
    ::chmod("data", 0555);
    // Permission bits do not stop root, so the process gives up its rights before the claim; the
    // modes are set first, while it still may.
    if (!storage::testing::becomeNobody())
        return kSkip + "cannot become nobody";
    return {};
}

std::string diskIsFull() {
    // The child gets a mount namespace of its own. A new namespace can still pass mount events to
    // the old one, so the whole tree is made private first; otherwise the tmpfs could show up
    // outside the test.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return kSkip + "no private mounts: " + std::strerror(errno);
    ::mkdir("data", 0755);
    if (::mount("tmpfs", "data", "tmpfs", 0, "size=64k") != 0)
        return kSkip + "mount tmpfs: " + std::strerror(errno);
    const int fd = ::open("data/filler", O_WRONLY | O_CREAT, 0600);
    // The tmpfs holds 64k, so at most 16 blocks of 4096 bytes fill it; write then fails with
    // ENOSPC and the loop ends.
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return {};
}

// Takes the row from WithParamInterface, since TestWithParam would bring in a second testing::Test
// base beside the one from ProfileClaimTest.
class ProfileClaimUnusable : public ProfileClaimTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(ProfileClaimUnusable, SaysWhyAndTakesNoLock) {
    const UnusableCase &c = GetParam();
    const ProfilePlace where = place();
    const storage::testing::ChildOutcome child = runInChild([&c, where] {
        if (const std::string skip = c.plant(); !skip.empty())
            return skip;
        ProfileClaim claim(where);
        if (claim.status() != ProfileClaim::Status::Unusable)
            return std::string("status ") + std::to_string(static_cast<int>(claim.status()));
        // Off the record, the next copy must not find the profile held.
        ProfileLock other;
        // The claim is still alive here, so a lock it kept would be seen. Failed counts as free
        // too, because with these faults the lock file itself may be impossible to open.
        const bool lockFree = other.tryTake(where.lockFile) != ProfileLock::Outcome::HeldByOther;
        return claim.fallbackNotice("anchortrawler") + (lockFree ? "" : " [lock held]");
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    // rfind with position 0 matches only at the start. The skip is raised here because the child
    // can only report text, not change the parent's test result.
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.report.rfind("anchortrawler: cannot use the profile (", 0), 0u) << child.report;
    EXPECT_NE(child.report.find(c.problemEnd), std::string::npos) << child.report;
    EXPECT_NE(child.report.find("); running without it"), std::string::npos) << child.report;
    EXPECT_EQ(child.report.find("[lock held]"), std::string::npos) << child.report;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ProfileClaimUnusable,
    ::testing::Values(
        UnusableCase{"DataFolderIsAFile", dataFolderIsAFile, "/data/anchortrawler/profile: Not a directory"},
        UnusableCase{"CacheFolderIsAFile", cacheFolderIsAFile,
                     "/cache/anchortrawler/profile: Not a directory"},
        UnusableCase{"ReadOnlyFolderAsNobody", folderIsReadOnly, ": Permission denied"},
        UnusableCase{"FullDisk", diskIsFull, "/data/anchortrawler/profile: No space left on device"}),
    [](const ::testing::TestParamInfo<UnusableCase> &row) { return std::string(row.param.name); });

// Without variables or home the paths are empty, and the notice must name HOME as the cause and
// start with the program name it was given.
TEST(ProfileClaimWithoutHome, IsUnusable) {
    ProfileClaim claim(ProfilePlace::from(nullptr, nullptr, nullptr));
    EXPECT_EQ(claim.status(), ProfileClaim::Status::Unusable);
    EXPECT_EQ(
        claim.fallbackNotice("anchortrawler-dump"),
        "anchortrawler-dump: cannot use the profile (no home folder (HOME is not set)); running without it "
        "(nothing of its visits is kept)");
}

} // namespace
} // namespace anchortrawler::profile
