/*
 * Checks a buffer that takes finished blocks in any order and hands them out by rising index. Each
 * call to complete returns the run of blocks it has just set free, which may be empty or hold
 * several.
 */
#include "companion/core/OrderedRelease.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace anchortrawler::companion {
namespace {

using Blocks = std::vector<std::string>;

TEST(OrderedReleaseTest, BlocksGoOutInTheOrderOfTheAddresses) {
    OrderedRelease release(4);
    EXPECT_EQ(release.complete(2, "c"), Blocks{});
    EXPECT_EQ(release.complete(1, "b"), Blocks{});
    EXPECT_EQ(release.released(), 0u);
    // Index 0 closes the gap, so the held blocks 1 and 2 follow it at once.
    EXPECT_EQ(release.complete(0, "a"), (Blocks{"a", "b", "c"}));
    EXPECT_EQ(release.released(), 3u);
    EXPECT_FALSE(release.allReleased());
    EXPECT_EQ(release.complete(3, "d"), Blocks{"d"});
    EXPECT_TRUE(release.allReleased());
}

TEST(OrderedReleaseTest, AnEmptyBlockStillHoldsItsPlace) {
    OrderedRelease release(2);
    EXPECT_EQ(release.complete(1, "later"), Blocks{});
    EXPECT_EQ(release.complete(0, ""), (Blocks{"", "later"}));
}

TEST(OrderedReleaseTest, AGivenBlockCannotBeGivenAgain) {
    OrderedRelease release(2);
    release.complete(1, "b");
    EXPECT_THROW(release.complete(1, "again"), std::logic_error);
    release.complete(0, "a");
    EXPECT_THROW(release.complete(0, "again"), std::logic_error);
    // Two places make 0 and 1 the only valid indices.
    EXPECT_THROW(release.complete(2, "beyond"), std::logic_error);
}

} // namespace
} // namespace anchortrawler::companion
