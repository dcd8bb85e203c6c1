#include "system/ProcessMemory.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace anchortrawler::system {
namespace {

TEST(ProcessMemoryTest, ResidentSetGrowsWithTouchedMemory) {
    const auto before = residentBytes(::getpid());
    ASSERT_TRUE(before.has_value());
    EXPECT_GT(*before, 0U);
    constexpr std::size_t kTouched = 64 * 1024 * 1024;
    const std::unique_ptr<char[]> block(new char[kTouched]);
    std::memset(block.get(), 1, kTouched);
    const auto after = residentBytes(::getpid());
    ASSERT_TRUE(after.has_value());
    EXPECT_GE(*after, *before + kTouched * 9 / 10);
    EXPECT_EQ(block[kTouched - 1], 1);
}

TEST(ProcessMemoryTest, ProcessThatIsGoneHasNone) {
    const pid_t child = ::fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(residentBytes(child).has_value());
}

TEST(ProcessMemoryTest, GroupHoldsItsMembersAlone) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::pause();
        _exit(0);
    }
    ::setpgid(child, child);
    const std::vector<pid_t> group = processGroupMembers(child);
    const std::vector<pid_t> own = processGroupMembers(::getpgrp());
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(group, std::vector<pid_t>{child});
    EXPECT_NE(std::find(own.begin(), own.end(), ::getpid()), own.end());
    EXPECT_EQ(std::find(own.begin(), own.end(), child), own.end());
    EXPECT_TRUE(processGroupMembers(child).empty());
}

// A killed process stays a zombie until its parent waits for it: it no longer runs all the same.
TEST(ProcessMemoryTest, KilledProcessNoLongerRunsBeforeItIsWaitedFor) {
    EXPECT_TRUE(processIsRunning(::getpid()));
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        _exit(0);
    }
    EXPECT_TRUE(processIsRunning(child));
    ::kill(child, SIGKILL);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(processIsRunning(child));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(processIsRunning(child));
    EXPECT_FALSE(processIsRunning(0));
}

} // namespace
} // namespace anchortrawler::system
