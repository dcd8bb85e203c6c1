/*
 * Checks the form of a random session token and that repeated calls give different ones.
 */
#include "pagescripts/SessionToken.h"

#include <gtest/gtest.h>
#include <set>

using anchortrawler::pagescripts::randomSessionToken;

namespace {

TEST(SessionTokenTest, IsThirtyTwoLowerCaseHexDigits) {
    const std::string token = randomSessionToken();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
}

// A set drops duplicates, so a single repeat among the 64 tokens would leave fewer than 64
// entries.
TEST(SessionTokenTest, EveryTokenIsFresh) {
    std::set<std::string> tokens;
    for (int i = 0; i < 64; ++i)
        tokens.insert(randomSessionToken());
    EXPECT_EQ(tokens.size(), 64u);
}

} // namespace
