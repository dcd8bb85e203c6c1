#include "system/DescriptorText.h"

#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using anchortrawler::system::readToEnd;

struct Case {
    const char *name;
    std::size_t length;
};

class ReadToEndTest : public testing::TestWithParam<Case> {};

// The writer runs beside the reader, so a text longer than the pipe holds arrives in many reads.
TEST_P(ReadToEndTest, GivesAllThatWasWrittenUntilTheEnd) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string written(GetParam().length, '\0');
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<char>('a' + i % 26);
    std::thread writer([&] {
        std::size_t at = 0;
        while (at < written.size()) {
            const ssize_t put = ::write(ends[1], written.data() + at, written.size() - at);
            if (put <= 0)
                break;
            at += static_cast<std::size_t>(put);
        }
        ::close(ends[1]);
    });
    const std::string read = readToEnd(ends[0]);
    writer.join();
    ::close(ends[0]);
    EXPECT_EQ(read.size(), written.size());
    EXPECT_EQ(read, written);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReadToEndTest,
                         testing::Values(Case{"empty", 0}, Case{"one_byte", 1}, Case{"one_buffer", 65536},
                                         Case{"past_the_pipe", 1 << 20}),
                         [](const testing::TestParamInfo<Case> &row) { return std::string(row.param.name); });

TEST(ReadToEnd, ABadDescriptorGivesNothing) {
    EXPECT_EQ(readToEnd(-1), "");
}

// A signal that interrupts the read (a handler without SA_RESTART) does not end it early.
TEST(ReadToEnd, AnInterruptedReadGoesOn) {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGUSR1, &quiet, &before), 0);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        ::usleep(50000);
        ::pthread_kill(reader, SIGUSR1);
        ::usleep(50000);
        ASSERT_EQ(::write(ends[1], "after", 5), 5);
        ::close(ends[1]);
    });
    const std::string read = readToEnd(ends[0]);
    writer.join();
    ::close(ends[0]);
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(read, "after");
}

} // namespace
