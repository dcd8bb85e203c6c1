#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace anchortrawler::storage::testing {

// Each test runs in a fresh directory of its own as the working directory, and returns to the
// previous one afterwards, whatever the test did to the directory.
class FreshDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The directory's real path, as getcwd() reports it.
    const std::string &directory() const { return m_directory; }

private:
    std::string m_directory;
    int m_previousDirectory = -1;
};

std::optional<std::string> readWholeFile(const std::string &path);
void writeWholeFile(const std::string &path, const std::string &bytes);
// The names in `path`, sorted, without "." and "..".
std::vector<std::string> namesIn(const std::string &path);
void removeTree(const std::string &path);

// What a forked child reports back: its text, and whether it ended normally with exit code 0.
struct ChildOutcome {
    std::string report;
    bool exitedNormally = false;
    int terminatingSignal = 0;
};

// Runs `body` in a forked child and hands back the text it returned. Assertions cannot cross the
// fork, so the child describes what it saw and the parent checks that.
ChildOutcome runInChild(const std::function<std::string()> &body);

// Drops the calling (child) process to nobody/nogroup; false when that is not possible.
bool becomeNobody();

} // namespace anchortrawler::storage::testing
