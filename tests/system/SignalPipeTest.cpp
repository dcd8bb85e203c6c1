#include "system/SignalPipe.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/ioctl.h>
#include <vector>

namespace anchortrawler::system {
namespace {

// The handler's write fails only when the pipe is full; that is where a handler that does not keep
// errno shows it.
void fillThePipe() {
    const int capacity = ::fcntl(SignalPipe::readDescriptor(), F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    for (int i = 0; i < capacity; ++i)
        ::raise(SIGUSR1);
    int waiting = 0;
    ASSERT_EQ(::ioctl(SignalPipe::readDescriptor(), FIONREAD, &waiting), 0);
    ASSERT_EQ(waiting, capacity);
}

class SignalPipeTest : public ::testing::Test {
protected:
    void SetUp() override { SignalPipe::takeArrived(); }
    void TearDown() override { SignalPipe::takeArrived(); }
};

TEST_F(SignalPipeTest, PassesEverySignalInOrder) {
    const SignalPipe pipe({SIGUSR1, SIGUSR2}, SignalPipe::Repeat::Forwarded);
    ASSERT_TRUE(pipe.isOpen());
    ASSERT_GE(SignalPipe::readDescriptor(), 0);
    ::raise(SIGUSR2);
    ::raise(SIGUSR1);
    ::raise(SIGUSR2);
    EXPECT_EQ(SignalPipe::takeArrived(), (std::vector<int>{SIGUSR2, SIGUSR1, SIGUSR2}));
    EXPECT_EQ(SignalPipe::takeArrived(), std::vector<int>{});
}

struct ErrnoCase {
    const char *name;
    bool pipeFull;
};

void PrintTo(const ErrnoCase &c, std::ostream *out) {
    *out << c.name;
}

class SignalPipeErrno : public ::testing::TestWithParam<ErrnoCase> {
protected:
    void SetUp() override { SignalPipe::takeArrived(); }
    void TearDown() override { SignalPipe::takeArrived(); }
};

TEST_P(SignalPipeErrno, HandlerLeavesErrnoAsItWas) {
    const SignalPipe pipe({SIGUSR1}, SignalPipe::Repeat::Forwarded);
    ASSERT_TRUE(pipe.isOpen());
    if (GetParam().pipeFull) {
        ASSERT_NO_FATAL_FAILURE(fillThePipe());
    }
    errno = ERANGE;
    ::raise(SIGUSR1);
    EXPECT_EQ(errno, ERANGE);
}

INSTANTIATE_TEST_SUITE_P(Pipes, SignalPipeErrno,
                         ::testing::Values(ErrnoCase{"WithRoom", false}, ErrnoCase{"Full", true}),
                         [](const ::testing::TestParamInfo<ErrnoCase> &param) {
                             return std::string(param.param.name);
                         });

TEST_F(SignalPipeTest, GivesBackTheEarlierActions) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
    {
        const SignalPipe pipe({SIGUSR1}, SignalPipe::Repeat::Forwarded);
        struct sigaction during {};
        ::sigaction(SIGUSR1, nullptr, &during);
        EXPECT_NE(during.sa_handler, SIG_IGN);
    }
    struct sigaction after {};
    ::sigaction(SIGUSR1, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    ::sigaction(SIGUSR1, &before, nullptr);
}

TEST_F(SignalPipeTest, ForwardedRepeatsAreAllPassed) {
    const SignalPipe pipe({SIGTERM}, SignalPipe::Repeat::Forwarded);
    ::raise(SIGTERM);
    ::raise(SIGTERM);
    EXPECT_EQ(SignalPipe::takeArrived(), (std::vector<int>{SIGTERM, SIGTERM}));
}

TEST_F(SignalPipeTest, RepeatEndsTheProcessWithTheShellsStatus) {
    EXPECT_EXIT(
        {
            const SignalPipe pipe({SIGINT, SIGTERM}, SignalPipe::Repeat::EndsProcess);
            ::raise(SIGINT);
            // The first one only goes into the pipe.
            if (SignalPipe::takeArrived() != std::vector<int>{SIGINT})
                std::_Exit(3);
            ::raise(SIGTERM);
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(128 + SIGTERM), "");
}

} // namespace
} // namespace anchortrawler::system
