#include "storage/FileReplacement.h"

#include "StorageTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace anchortrawler::storage {
namespace {

using testing::becomeNobody;
using testing::FreshDirectoryTest;
using testing::namesIn;
using testing::readWholeFile;
using testing::removeTree;
using testing::runInChild;
using testing::writeWholeFile;

const std::string kName = "links.txt";
const std::string kSkip = "SKIP: ";

// The outcome of a call as text, so that forked children can report it.
std::string outcomeOf(const std::function<void()> &call) {
    try {
        call();
        return "ok";
    } catch (const FileCreateError &e) {
        return std::string("FileCreateError: ") + e.what();
    } catch (const StreamWriteError &e) {
        return std::string("StreamWriteError: ") + e.what();
    } catch (const std::exception &e) {
        return std::string("other: ") + e.what();
    }
}

std::string createErrorText(const std::string &fullPath, int err) {
    return "FileCreateError: Cannot create file \"" + fullPath + "\". " + std::strerror(err);
}

mode_t modeOf(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ReplaceFileWhole : public FreshDirectoryTest {};

// `bytes` given in pieces of `size` bytes, as a list is written while it is encoded.
FileContent piecesOf(std::string bytes, std::size_t size) {
    return [bytes = std::move(bytes), size](const PieceWriter &write) {
        for (std::size_t at = 0; at < bytes.size(); at += size) {
            if (!write(std::string_view(bytes).substr(at, size)))
                return false;
        }
        return true;
    };
}

TEST_F(ReplaceFileWhole, ReplacesAnExistingFileWhole) {
    writeWholeFile(kName, std::string(100000, 'o'));
    const mode_t previousMask = umask(022);
    replaceFileWhole(kName, "new\r\n");
    umask(previousMask);
    EXPECT_EQ(readWholeFile(kName), "new\r\n");
    // An ordinary file for the user's umask, not a private temporary one.
    EXPECT_EQ(modeOf(kName), 0644u);
    EXPECT_EQ(namesIn("."), std::vector<std::string>{kName});
}

TEST_F(ReplaceFileWhole, CreatesAMissingFileWithExactlyTheBytes) {
    const std::string cases[] = {std::string(), std::string("a\0b\r\n", 5), std::string(3 << 20, 'x')};
    for (const std::string &bytes : cases) {
        ASSERT_EQ(unlink(kName.c_str()) == 0 || errno == ENOENT, true);
        for (const FileContent &content : {contentOf(bytes), piecesOf(bytes, 4096)}) {
            replaceFileWhole(kName, content);
            EXPECT_EQ(readWholeFile(kName), bytes) << bytes.size() << " bytes";
            EXPECT_EQ(namesIn("."), std::vector<std::string>{kName});
        }
    }
}

TEST_F(ReplaceFileWhole, ReplacesAPlantedSymbolicLinkAndNotItsTarget) {
    struct {
        const char *label;
        bool targetExists;
    } const cases[] = {{"link to a writable file", true}, {"dangling link", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        removeTree(directory() + "/" + kName);
        unlink("victim");
        if (c.targetExists)
            writeWholeFile("victim", "secret");
        ASSERT_EQ(symlink("victim", kName.c_str()), 0);
        replaceFileWhole(kName, "list");
        struct stat st {};
        ASSERT_EQ(lstat(kName.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(readWholeFile(kName), "list");
        if (c.targetExists)
            EXPECT_EQ(readWholeFile("victim"), "secret");
        else
            EXPECT_EQ(access("victim", F_OK), -1);
    }
}

struct RefusalCase {
    const char *label;
    std::string name;
    std::function<void()> plant;
    int expectedErrno;
    // Checks the planted state survived; returns a description of what changed, empty when nothing.
    std::function<std::string()> changes;
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
    *os << c.label;
}

class ReplaceFileWholeRefuses : public FreshDirectoryTest,
                                public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReplaceFileWholeRefuses, WithTheFullPathAndLeavesEverythingAsItWas) {
    const RefusalCase &c = GetParam();
    c.plant();
    const std::vector<std::string> before = namesIn(".");
    EXPECT_EQ(outcomeOf([&] { replaceFileWhole(c.name, "new content"); }),
              createErrorText(directory() + "/" + c.name, c.expectedErrno));
    EXPECT_EQ(c.changes(), "");
    EXPECT_EQ(namesIn("."), before) << "no temporary file is left behind";
}

std::function<void()> plantReadOnlyFile(mode_t mode) {
    return [mode] {
        writeWholeFile(kName, "old");
        chmod(kName.c_str(), mode);
    };
}

std::string readOnlyFileChanges(mode_t mode) {
    if (readWholeFile(kName) != "old")
        return "content changed";
    return modeOf(kName) == mode ? "" : "mode changed";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFileWholeRefuses,
    ::testing::Values(RefusalCase{"read-only file 0444", kName, plantReadOnlyFile(0444), EACCES,
                                  [] { return readOnlyFileChanges(0444); }},
                      RefusalCase{"file without any permission 0000", kName, plantReadOnlyFile(0000), EACCES,
                                  [] { return readOnlyFileChanges(0000); }},
                      RefusalCase{"directory of that name", kName,
                                  [] {
                                      mkdir(kName.c_str(), 0755);
                                      writeWholeFile(kName + "/inside", "kept");
                                  },
                                  EISDIR,
                                  [] {
                                      struct stat st {};
                                      if (lstat(kName.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                                          return std::string("directory gone");
                                      return readWholeFile(kName + "/inside") == "kept"
                                                 ? std::string()
                                                 : std::string("inside changed");
                                  }},
                      RefusalCase{"link to a read-only file", kName,
                                  [] {
                                      writeWholeFile("target", "old");
                                      chmod("target", 0444);
                                      symlink("target", kName.c_str());
                                  },
                                  EACCES,
                                  [] {
                                      char link[64] = {};
                                      if (readlink(kName.c_str(), link, sizeof link - 1) < 0 ||
                                          std::string(link) != "target")
                                          return std::string("link changed");
                                      return readWholeFile("target") == "old" ? std::string()
                                                                              : std::string("target changed");
                                  }},
                      RefusalCase{"folder that does not exist", "missing/" + kName, [] {}, ENOENT,
                                  [] {
                                      return access("missing", F_OK) == 0 ? std::string("folder created")
                                                                          : std::string();
                                  }}),
    [](const ::testing::TestParamInfo<RefusalCase> &param) { return "case" + std::to_string(param.index); });

// The folder refuses a new name (it belongs to root, 0755) and the call runs as nobody, since root
// passes every permission check. What is at the name decides whether it is written in place.
enum class InPlaceOutcome { Saved, CreateRefused, WriteFailed };

struct UnwritableFolderCase {
    const char *label;
    std::function<void()> plant;   // as root, before the folder is closed to nobody
    std::function<void()> inChild; // as nobody, just before the call
    InPlaceOutcome outcome;
    // What differs from the expected end state; empty when nothing does.
    std::function<std::string()> changes;
};

void PrintTo(const UnwritableFolderCase &c, std::ostream *os) {
    *os << c.label;
}

class ReplaceFileWholeInUnwritableFolder : public FreshDirectoryTest,
                                           public ::testing::WithParamInterface<UnwritableFolderCase> {};

const std::string kEarlierThanNew = "a longer earlier list\r\n";
const std::string kNewContent = "new\r\n";

struct stat lstatOf(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        st.st_ino = 0;
    return st;
}

TEST_P(ReplaceFileWholeInUnwritableFolder, WritesAnExistingWritableFileInPlaceAndNothingElse) {
    const UnwritableFolderCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(c.plant());
    ASSERT_EQ(chmod(directory().c_str(), 0755), 0);
    const std::vector<std::string> before = namesIn(".");
    const ino_t inodeBefore = lstatOf(kName).st_ino;

    const testing::ChildOutcome child = runInChild([&c] {
        if (!becomeNobody())
            return kSkip + "cannot become nobody";
        if (c.inChild)
            c.inChild();
        return outcomeOf([] { replaceFileWhole(kName, kNewContent); });
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;

    switch (c.outcome) {
    case InPlaceOutcome::Saved:
        EXPECT_EQ(child.report, "ok");
        break;
    case InPlaceOutcome::CreateRefused:
        EXPECT_EQ(child.report, createErrorText(directory() + "/" + kName, EACCES));
        break;
    case InPlaceOutcome::WriteFailed:
        EXPECT_EQ(child.report, "StreamWriteError: Stream write error");
        break;
    }
    EXPECT_EQ(c.changes(), "");
    // Nothing was renamed over the name or left beside it.
    EXPECT_EQ(lstatOf(kName).st_ino, inodeBefore);
    EXPECT_EQ(namesIn("."), before);
}

constexpr uid_t kRoot = 0;
constexpr uid_t kNobodyId = 65534;
constexpr gid_t kNogroupId = 65534;

std::function<void()> plantFile(uid_t owner, mode_t mode) {
    return [owner, mode] {
        writeWholeFile(kName, kEarlierThanNew);
        ASSERT_EQ(chown(kName.c_str(), owner, kNogroupId), 0);
        ASSERT_EQ(chmod(kName.c_str(), mode), 0);
    };
}

std::string contentIs(const std::string &path, const std::optional<std::string> &expected) {
    const std::optional<std::string> seen = readWholeFile(path);
    if (seen == expected)
        return "";
    return path + (seen ? " holds \"" + *seen + "\"" : std::string(" is missing"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceFileWholeInUnwritableFolder,
    ::testing::Values(
        UnwritableFolderCase{"own writable file",
                             plantFile(kNobodyId, 0644),
                             {},
                             InPlaceOutcome::Saved,
                             [] {
                                 const std::string content = contentIs(kName, kNewContent);
                                 return !content.empty() || modeOf(kName) == 0644
                                            ? content
                                            : std::string("mode changed");
                             }},
        UnwritableFolderCase{"file anyone may write",
                             plantFile(kRoot, 0666),
                             {},
                             InPlaceOutcome::Saved,
                             [] { return contentIs(kName, kNewContent); }},
        UnwritableFolderCase{"no file yet",
                             [] {},
                             {},
                             InPlaceOutcome::CreateRefused,
                             [] { return contentIs(kName, std::nullopt); }},
        UnwritableFolderCase{"own file marked read-only",
                             plantFile(kNobodyId, 0444),
                             {},
                             InPlaceOutcome::CreateRefused,
                             [] { return contentIs(kName, kEarlierThanNew); }},
        UnwritableFolderCase{"file writable only by its owner, root",
                             plantFile(kRoot, 0644),
                             {},
                             InPlaceOutcome::CreateRefused,
                             [] { return contentIs(kName, kEarlierThanNew); }},
        UnwritableFolderCase{"link to a file anyone may write",
                             [] {
                                 writeWholeFile("target", kEarlierThanNew);
                                 ASSERT_EQ(chmod("target", 0666), 0);
                                 ASSERT_EQ(symlink("target", kName.c_str()), 0);
                             },
                             {},
                             InPlaceOutcome::CreateRefused,
                             [] {
                                 const struct stat st = lstatOf(kName);
                                 if (!S_ISLNK(st.st_mode))
                                     return std::string("link replaced");
                                 return contentIs("target", kEarlierThanNew);
                             }},
        // Beyond the size limit: the in-place write fails as a write error, the process lives on.
        UnwritableFolderCase{"write fails part-way", plantFile(kNobodyId, 0644),
                             [] {
                                 rlimit limit{};
                                 getrlimit(RLIMIT_FSIZE, &limit);
                                 limit.rlim_cur = 2;
                                 setrlimit(RLIMIT_FSIZE, &limit);
                             },
                             InPlaceOutcome::WriteFailed,
                             [] { return contentIs(kName, kNewContent.substr(0, 2)); }}),
    [](const ::testing::TestParamInfo<UnwritableFolderCase> &param) {
        return "case" + std::to_string(param.index);
    });

// After a failed write: the earlier file, whether it is intact, and what else is in the folder.
std::string stateAfterFailedWrite(const std::string &outcome, const std::string &earlier) {
    std::string state = outcome;
    state += readWholeFile(kName) == earlier ? "; earlier file intact" : "; earlier file changed";
    for (const std::string &name : namesIn("."))
        state += "; " + name;
    return state;
}

const std::string kExpectedAfterFullDisk =
    "StreamWriteError: Stream write error; earlier file intact; links.txt";

TEST_F(ReplaceFileWhole, FullDiskKeepsTheEarlierFile) {
    const testing::ChildOutcome child = runInChild([] {
        // A private mount namespace keeps the small disk out of everyone else's view.
        if (unshare(CLONE_NEWNS) != 0)
            return kSkip + "unshare: " + std::strerror(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kSkip + "private mounts: " + std::strerror(errno);
        mkdir("disk", 0755);
        if (mount("tmpfs", "disk", "tmpfs", 0, "size=64k") != 0)
            return kSkip + "mount tmpfs: " + std::strerror(errno);
        if (chdir("disk") != 0)
            return std::string("chdir failed");
        const std::string earlier(16 * 1024, 'e');
        std::string report = outcomeOf([&] { replaceFileWhole(kName, earlier); });
        // Whole or in pieces, the write that fills the disk leaves the earlier file.
        const std::string big(256 * 1024, 'n');
        for (const FileContent &content : {contentOf(big), piecesOf(big, 4096)})
            report +=
                "; " + stateAfterFailedWrite(outcomeOf([&] { replaceFileWhole(kName, content); }), earlier);
        // Once there is room again, the next attempt saves.
        report += "; later: " + outcomeOf([] { replaceFileWhole(kName, std::string(1024, 'l')); });
        report += readWholeFile(kName) == std::string(1024, 'l') ? " saved" : " not saved";
        return report;
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.report,
              "ok; " + kExpectedAfterFullDisk + "; " + kExpectedAfterFullDisk + "; later: ok saved");
}

class ReplaceFileWholeBeyondSizeLimit : public FreshDirectoryTest,
                                        public ::testing::WithParamInterface<bool> {};

TEST_P(ReplaceFileWholeBeyondSizeLimit, FailsAsAWriteErrorAndTheProcessLivesOn) {
    const bool ignoreSignal = GetParam();
    const testing::ChildOutcome child = runInChild([ignoreSignal] {
        signal(SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        const std::string earlier(4096, 'e');
        std::string report = outcomeOf([&] { replaceFileWhole(kName, earlier); });
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 8192;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("setrlimit failed");
        report += "; " + stateAfterFailedWrite(
                             outcomeOf([] { replaceFileWhole(kName, std::string(65536, 'n')); }), earlier);
        // The signal the write raised was taken back, and the caller's mask is as it was.
        sigset_t pending;
        sigset_t blocked;
        sigpending(&pending);
        pthread_sigmask(SIG_SETMASK, nullptr, &blocked);
        if (sigismember(&pending, SIGXFSZ) == 1)
            report += "; signal left pending";
        if (sigismember(&blocked, SIGXFSZ) == 1)
            report += "; signal left blocked";
        return report;
    });
    EXPECT_EQ(child.terminatingSignal, 0);
    ASSERT_TRUE(child.exitedNormally) << child.report;
    EXPECT_EQ(child.report, "ok; " + kExpectedAfterFullDisk);
}

INSTANTIATE_TEST_SUITE_P(SignalDisposition, ReplaceFileWholeBeyondSizeLimit, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? std::string("SignalIgnored") : std::string("SignalDefault");
                         });

TEST_F(ReplaceFileWhole, DeletedWorkingDirectoryIsACreateError) {
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir((directory() + "/gone").c_str()), 0);
    // Without a working directory the message shows the name as given.
    EXPECT_EQ(fullPathOf(kName), kName);
    EXPECT_EQ(outcomeOf([] { replaceFileWhole(kName, "new"); }), createErrorText(kName, ENOENT));
    ASSERT_EQ(chdir(directory().c_str()), 0);
    EXPECT_TRUE(namesIn(".").empty());
}

TEST_F(ReplaceFileWhole, FullPathIsTakenAgainstTheWorkingDirectory) {
    EXPECT_EQ(fullPathOf(kName), directory() + "/" + kName);
    EXPECT_EQ(fullPathOf("sub/" + kName), directory() + "/sub/" + kName);
    EXPECT_EQ(fullPathOf("/elsewhere/" + kName), "/elsewhere/" + kName);
}

pid_t startWriter(char letter, std::size_t size, int rounds) {
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    const std::string content(size, letter);
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        if (outcomeOf([&] { replaceFileWhole(kName, content); }) != "ok")
            ++failures;
    }
    _exit(failures == 0 ? 0 : 1);
}

TEST_F(ReplaceFileWhole, ConcurrentWritersNeverInterleave) {
    constexpr std::size_t kSize = 64 * 1024;
    const std::string allA(kSize, 'A');
    const std::string allB(kSize, 'B');
    replaceFileWhole(kName, allA);
    pid_t writers[] = {startWriter('A', kSize, 300), startWriter('B', kSize, 300)};
    ASSERT_GT(writers[0], 0);
    ASSERT_GT(writers[1], 0);

    int reads = 0;
    int torn = 0;
    bool sawB = false;
    int running = 2;
    int statuses[2] = {-1, -1};
    // Bounded: the writers end after their rounds; the reads only watch them.
    while (running > 0 && reads < 1000000) {
        const std::optional<std::string> seen = readWholeFile(kName);
        ++reads;
        if (!seen || (*seen != allA && *seen != allB))
            ++torn;
        sawB = sawB || (seen && *seen == allB);
        for (int i = 0; i < 2; ++i) {
            if (writers[i] > 0 && waitpid(writers[i], &statuses[i], WNOHANG) == writers[i]) {
                writers[i] = 0;
                --running;
            }
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (writers[i] > 0)
            waitpid(writers[i], &statuses[i], 0);
        EXPECT_TRUE(WIFEXITED(statuses[i]) && WEXITSTATUS(statuses[i]) == 0) << "writer " << i;
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const std::optional<std::string> last = readWholeFile(kName);
    EXPECT_TRUE(last == allA || last == allB);
    EXPECT_TRUE(sawB || last == allB) << "the second writer took part";
    EXPECT_EQ(namesIn("."), std::vector<std::string>{kName});
}

struct ReadOnlyCase {
    const char *name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    bool forRoot;
    bool forNobody;
};

// Owner, group and other: the first class that applies to the user decides.
const ReadOnlyCase kReadOnlyCases[] = {
    {"r--r--r--", 0444, kRoot, kRoot, true, true},
    {"rw-r--r--", 0644, kRoot, kRoot, false, true},
    {"-w-------", 0200, kRoot, kRoot, false, true},
    {"rw-rw-rw-", 0666, kRoot, kRoot, false, false},
    {"---------", 0000, kRoot, kRoot, true, true},
    {"-------w-", 0002, kRoot, kRoot, false, false},
    {"own-rw-r--r--", 0644, kNobodyId, kNobodyId, false, false},
    {"own-r--r--r--", 0444, kNobodyId, kNobodyId, true, true},
    {"own-r--rw-r--", 0464, kNobodyId, kRoot, false, true},
    {"grp-r--rw-r--", 0464, kRoot, kNobodyId, false, false},
    {"grp-rw-r--rw-", 0646, kRoot, kNobodyId, false, true},
};

class IsMarkedReadOnly : public FreshDirectoryTest {
protected:
    void SetUp() override {
        FreshDirectoryTest::SetUp();
        ASSERT_EQ(chmod(directory().c_str(), 0755), 0);
        for (const ReadOnlyCase &c : kReadOnlyCases) {
            writeWholeFile(c.name, "x");
            ASSERT_EQ(chown(c.name, c.owner, c.group), 0) << c.name;
            ASSERT_EQ(chmod(c.name, c.mode), 0) << c.name;
        }
        ASSERT_EQ(symlink("r--r--r--", "link-to-read-only"), 0);
        ASSERT_EQ(symlink("rw-rw-rw-", "link-to-writable"), 0);
        ASSERT_EQ(mkdir("folder", 0555), 0);
    }

    // What is not a regular file, or not there, is never read-only.
    static std::string verdicts(bool nobody) {
        std::string text;
        for (const ReadOnlyCase &c : kReadOnlyCases)
            text += std::string(c.name) + "=" + (isMarkedReadOnly(c.name) ? "1 " : "0 ");
        for (const char *name : {"link-to-read-only", "link-to-writable", "folder", "missing"})
            text += std::string(name) + "=" + (isMarkedReadOnly(name) ? "1 " : "0 ");
        text += nobody ? "(nobody)" : "(root)";
        return text;
    }

    static std::string expectedVerdicts(bool nobody) {
        std::string text;
        for (const ReadOnlyCase &c : kReadOnlyCases)
            text += std::string(c.name) + "=" + ((nobody ? c.forNobody : c.forRoot) ? "1 " : "0 ");
        text += "link-to-read-only=1 link-to-writable=0 folder=0 missing=0 ";
        text += nobody ? "(nobody)" : "(root)";
        return text;
    }
};

TEST_F(IsMarkedReadOnly, ForRootOnlyAFileWithoutAnyWriteBit) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    EXPECT_EQ(verdicts(false), expectedVerdicts(false));
}

TEST_F(IsMarkedReadOnly, ForOtherUsersTheClassThatAppliesDecides) {
    const testing::ChildOutcome child = runInChild([] {
        if (!becomeNobody())
            return kSkip + "cannot become nobody";
        return verdicts(true);
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.report, expectedVerdicts(true));
}

// A file that others may not read (a cookie jar) is so from its first byte, replaced through a
// temporary file or written in place.
TEST_F(ReplaceFileWhole, AFileForItsOwnerAloneGetsItsModeEitherWay) {
    writeWholeFile(kName, "earlier, readable by all\n");
    ASSERT_EQ(chmod(kName.c_str(), 0644), 0);
    replaceFileWhole(kName, "private\n", 0600);
    EXPECT_EQ(readWholeFile(kName), std::optional<std::string>("private\n"));
    EXPECT_EQ(lstatOf(kName).st_mode & 0777, 0600u);

    // The folder refuses the temporary file: the file, nobody's own, is written in place.
    ASSERT_EQ(chown(kName.c_str(), kNobodyId, kNogroupId), 0);
    ASSERT_EQ(chmod(kName.c_str(), 0644), 0);
    ASSERT_EQ(chmod(directory().c_str(), 0755), 0);
    const ino_t inodeBefore = lstatOf(kName).st_ino;
    const testing::ChildOutcome child = runInChild([] {
        if (!becomeNobody())
            return kSkip + "cannot become nobody";
        return outcomeOf([] { replaceFileWhole(kName, "in place\n", 0600); });
    });
    ASSERT_TRUE(child.exitedNormally) << child.report;
    if (child.report.rfind(kSkip, 0) == 0)
        GTEST_SKIP() << child.report;
    EXPECT_EQ(child.report, "ok");
    EXPECT_EQ(lstatOf(kName).st_ino, inodeBefore);
    EXPECT_EQ(readWholeFile(kName), std::optional<std::string>("in place\n"));
    EXPECT_EQ(lstatOf(kName).st_mode & 0777, 0600u);
}

} // namespace
} // namespace anchortrawler::storage
