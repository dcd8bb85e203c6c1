/*
 * Exercises a list of UTF-16 lines through both ways of adding to it, one line or a batch, and
 * checks the ways of reading back: by index, by single unit, by visitor and as one joined text.
 * The byte count is pinned too, so a change in how lines are stored shows up here. The longest
 * test mixes line widths and sizes so that content spills over the storage blocks.
 */
#include "harvesting/LinkList.h"

#include <gtest/gtest.h>
#include <string_view>
#include <vector>

namespace anchortrawler::harvesting {
namespace {

TEST(LinkListTest, StartsEmpty) {
    const LinkList list;
    EXPECT_EQ(list.lineCount(), 0u);
    EXPECT_EQ(list.text(), u"");
}

TEST(LinkListTest, AppendsInOrderAndEveryLineEndsWithCrLf) {
    LinkList list;
    list.append(u"-------------- 12/31/18 13:05:09");
    list.append(std::vector<std::u16string>{u"http://a/", u"", u"http://a/"});
    list.append(u"-------------- 12/31/18");
    list.append(std::vector<std::u16string>{});
    list.append(std::vector<std::u16string>{u"\u0441\u0441\u044b\u043b\u043a\u0430"});
    // One stamp, three lines from the batch, another stamp, nothing from the empty batch and one
    // Cyrillic line: 1 + 3 + 1 + 0 + 1. Empty and repeated lines count like others.
    ASSERT_EQ(list.lineCount(), 6u);
    EXPECT_EQ(list.line(0), u"-------------- 12/31/18 13:05:09");
    EXPECT_EQ(list.line(2), u"");
    EXPECT_EQ(list.line(5), u"\u0441\u0441\u044b\u043b\u043a\u0430");
    EXPECT_EQ(list.text(), u"-------------- 12/31/18 13:05:09\r\nhttp://a/\r\n\r\nhttp://a/\r\n"
                           u"-------------- 12/31/18\r\n\u0441\u0441\u044b\u043b\u043a\u0430\r\n");
    EXPECT_THROW(list.line(6), std::out_of_range);
}

TEST(LinkListTest, FillsOneByteACharacterBelowU0100AndTwoForAnyOtherLine) {
    LinkList list;
    EXPECT_EQ(list.bytesFilled(), 0u);
    list.append(u"http://a/\u00e9");
    // The text has ten units, and U+00E9 still fits in one byte. The further 8 are a fixed cost
    // per line.
    EXPECT_EQ(list.bytesFilled(), 10u + 8u);
    list.append(u"\u0441\u0441a");
    // One wide character widens its whole line: three units take 6 bytes, although the final "a"
    // alone would fit in one.
    EXPECT_EQ(list.bytesFilled(), 10u + 6u + 2u * 8u);
    list.append(std::vector<std::u16string>{u"", u"ab"});
    // The empty line adds no text bytes but still costs its 8.
    EXPECT_EQ(list.bytesFilled(), 10u + 6u + 2u + 4u * 8u);
}

TEST(LinkListTest, BatchIntoEmptyListKeepsLaterAppends) {
    LinkList list;
    list.append(std::vector<std::u16string>{u"a", u"b"});
    list.append(std::vector<std::u16string>{u"c"});
    EXPECT_EQ(list.text(), u"a\r\nb\r\nc\r\n");
}

std::vector<std::u16string> visitedLines(const LinkList &list) {
    std::vector<std::u16string> lines;
    list.forEachLine([&lines](std::u16string_view line) { lines.emplace_back(line); });
    return lines;
}

// Lines of one byte a character and of two side by side, lines across the boundaries of the blocks
// that hold them, a line longer than a block, and units that are no characters on their own.
TEST(LinkListTest, GivesBackEveryLineAsAppended) {
    const std::u16string loneHigh(1, char16_t(0xD83D));
    const std::u16string loneLow(1, char16_t(0xDE00));
    std::vector<std::u16string> lines = {
        u"",
        u"http://example.test/p0?q=0",
        u"\u00e9t\u00e9 \u00ff\u0001",                               // below U+0100: one byte each
        u"http://example.test/\u0441\u0441\u044b\u043b\u043a\u0430", // Cyrillic: two bytes each
        u"\U0001F600" + loneHigh,
        loneLow + u"x\u0100",
        std::u16string(3 << 20, u'a'), // past a block whole
        std::u16string(5, char16_t(0x0000)),
        std::u16string((1 << 20) + 3, char16_t(0x4E00)), // two bytes each, past a block
    };
    // Enough short lines that one ends past each block boundary wherever it falls.
    for (int i = 0; i < 200000; ++i)
        lines.push_back(i % 7 == 0 ? u"\u0436" + std::u16string(i % 13, u'w')
                                   : u"http://example.test/p" + std::u16string(i % 29, u'z'));

    LinkList list;
    list.append(std::u16string_view(lines[0]));
    list.append(std::vector<std::u16string>(lines.begin() + 1, lines.begin() + 4));
    for (std::size_t i = 4; i < 9; ++i)
        list.append(std::u16string_view(lines[i]));
    list.append(std::vector<std::u16string>(lines.begin() + 9, lines.end()));

    ASSERT_EQ(list.lineCount(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_EQ(list.lineLength(i), lines[i].size()) << "line " << i;
        ASSERT_EQ(list.line(i), lines[i]) << "line " << i;
    }
    EXPECT_EQ(visitedLines(list), lines);
    // U+1F600 fills units 0 and 1 as a surrogate pair, so the lone high surrogate sits at unit 2.
    EXPECT_EQ(list.unitAt(4, 2), char16_t(0xD83D));
    EXPECT_EQ(list.unitAt(5, 0), char16_t(0xDE00));
    EXPECT_EQ(list.unitAt(2, 0), u'\u00e9');
    EXPECT_EQ(list.unitAt(8, (1 << 20) + 2), char16_t(0x4E00));
    // The index equal to the line's length is the first one refused; no terminator can be read
    // there.
    EXPECT_THROW(list.unitAt(1, lines[1].size()), std::out_of_range);
    EXPECT_THROW(list.lineLength(lines.size()), std::out_of_range);
}

TEST(LinkListTest, LineBreaksInsideALineAreKeptAsTheyAre) {
    LinkList list;
    list.append(u"a\nb");
    EXPECT_EQ(list.lineCount(), 1u);
    EXPECT_EQ(list.text(), u"a\nb\r\n");
}

} // namespace
} // namespace anchortrawler::harvesting
