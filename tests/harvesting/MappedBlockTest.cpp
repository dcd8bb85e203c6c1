/*
 * Checks a block of memory that owns its mapping: it starts zeroed and writable, hands the mapping
 * over on a move, and does not draw on the malloc heap. The heap test reads glibc's own counters,
 * so it is built only where glibc's allocator is really in use.
 */
#include "harvesting/MappedBlock.h"

#include <cstring>
#include <gtest/gtest.h>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// AddressSanitizer brings its own malloc, which would leave glibc's counters meaningless. Clang
// reports it through __has_feature, GCC through the macro tested below.
#define ANCHORTRAWLER_HEAP_REPLACED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ANCHORTRAWLER_HEAP_REPLACED 1
#endif

namespace anchortrawler::harvesting {
namespace {

constexpr std::size_t kBytes = std::size_t(1) << 20;

TEST(MappedBlockTest, GivesZeroedWritableBytes) {
    MappedBlock block(kBytes);
    ASSERT_NE(block.data(), nullptr);
    EXPECT_EQ(block.size(), kBytes);
    EXPECT_EQ(block.data()[0], 0);
    EXPECT_EQ(block.data()[kBytes - 1], 0);
    std::memset(block.data(), 0x5a, kBytes);
    EXPECT_EQ(block.data()[kBytes / 2], 0x5a);
}

TEST(MappedBlockTest, MovesItsMappingAlong) {
    MappedBlock first(kBytes);
    first.data()[7] = 42;
    unsigned char *const mapping = first.data();
    MappedBlock second(std::move(first));
    EXPECT_EQ(first.data(), nullptr);
    EXPECT_EQ(first.size(), 0u);
    EXPECT_EQ(second.data(), mapping);
    // The target already owns a smaller block, so the assignment has to replace a live mapping and
    // its size.
    MappedBlock third(4096);
    third = std::move(second);
    EXPECT_EQ(third.data(), mapping);
    EXPECT_EQ(third.size(), kBytes);
    EXPECT_EQ(third.data()[7], 42);
}

#if defined(__GLIBC__) && !defined(ANCHORTRAWLER_HEAP_REPLACED)
// After a mapped block of 8 MiB is freed, glibc serves a megabyte from its heap; a list block must
// stay out of it whatever the threshold.
TEST(MappedBlockTest, LiesOutsideTheHeap) {
    void *big = std::malloc(8 << 20);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 8 << 20);
    std::free(big);
    const struct mallinfo2 before = mallinfo2();
    {
        MappedBlock block(kBytes);
        std::memset(block.data(), 1, kBytes);
        const struct mallinfo2 held = mallinfo2();
        // uordblks counts bytes in use in the heap and hblkhd those malloc mapped separately; both
        // must stand still.
        EXPECT_EQ(held.uordblks, before.uordblks);
        EXPECT_EQ(held.hblkhd, before.hblkhd);
    }
}
#endif

} // namespace
} // namespace anchortrawler::harvesting
