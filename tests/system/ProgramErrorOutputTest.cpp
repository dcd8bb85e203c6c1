#include "system/ProgramErrorOutput.h"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace anchortrawler::system {
namespace {

// Runs `body` in a child whose fd 2 is a pipe (or closed), and returns what reached the pipe.
template <typename Body> std::string stderrOfChild(bool stderrClosed, Body body) {
    int ends[2];
    if (::pipe(ends) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        if (stderrClosed)
            ::close(STDERR_FILENO);
        else
            ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        _exit(body());
    }
    ::close(ends[1]);
    std::string got;
    std::array<char, 256> buffer{};
    ssize_t read = 0;
    while ((read = ::read(ends[0], buffer.data(), buffer.size())) > 0)
        got.append(buffer.data(), static_cast<std::size_t>(read));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status))
        return "child did not exit";
    return got + "exit " + std::to_string(WEXITSTATUS(status));
}

TEST(ProgramErrorOutputTest, WritesToFdTwoUntilDiverted) {
    EXPECT_EQ(stderrOfChild(false,
                            [] {
                                writeProgramError("own\n");
                                return programErrorDescriptor() == STDERR_FILENO ? 0 : 1;
                            }),
              "own\nexit 0");
}

TEST(ProgramErrorOutputTest, DivertedFdTwoDropsWhatOthersWriteThere) {
    EXPECT_EQ(stderrOfChild(false,
                            [] {
                                divertStandardError();
                                [[maybe_unused]] const ssize_t dropped =
                                    ::write(STDERR_FILENO, "engine\n", 7);
                                writeProgramError("own\n");
                                // What a child process inherits as fd 2 goes nowhere either.
                                const int descriptor = programErrorDescriptor();
                                const bool apart = descriptor > STDERR_FILENO &&
                                                   (::fcntl(descriptor, F_GETFD) & FD_CLOEXEC) != 0;
                                const pid_t grandchild = ::fork();
                                if (grandchild == 0) {
                                    ::execl("/bin/sh", "sh", "-c", "echo child >&2", nullptr);
                                    _exit(127);
                                }
                                int status = 0;
                                ::waitpid(grandchild, &status, 0);
                                return apart ? 0 : 1;
                            }),
              "own\nexit 0");
}

TEST(ProgramErrorOutputTest, ClosedStderrStaysQuietAndIsNotReused) {
    EXPECT_EQ(stderrOfChild(true,
                            [] {
                                divertStandardError();
                                writeProgramError("lost\n");
                                // fd 2 holds /dev/null, so no file opened later lands on it.
                                char target[64] = {};
                                const ssize_t length =
                                    ::readlink("/proc/self/fd/2", target, sizeof target - 1);
                                const bool nullThere = length > 0 && std::string(target) == "/dev/null";
                                return programErrorDescriptor() < 0 && nullThere ? 0 : 1;
                            }),
              "exit 0");
}

TEST(ProgramErrorOutputTest, ReaderThatHasGoneLosesTheLineQuietly) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        ::close(ends[0]);
        ::dup2(ends[1], STDERR_FILENO);
        ::close(ends[1]);
        divertStandardError();
        writeProgramError("nobody reads this\n");
        _exit(0);
    }
    ::close(ends[0]);
    ::close(ends[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace anchortrawler::system
