#include "harvesting/LinkList.h"

#include <gtest/gtest.h>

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
    ASSERT_EQ(list.lineCount(), 6u);
    EXPECT_EQ(list.line(0), u"-------------- 12/31/18 13:05:09");
    EXPECT_EQ(list.line(2), u"");
    EXPECT_EQ(list.line(5), u"\u0441\u0441\u044b\u043b\u043a\u0430");
    EXPECT_EQ(list.text(), u"-------------- 12/31/18 13:05:09\r\nhttp://a/\r\n\r\nhttp://a/\r\n"
                           u"-------------- 12/31/18\r\n\u0441\u0441\u044b\u043b\u043a\u0430\r\n");
    EXPECT_THROW(list.line(6), std::out_of_range);
}

TEST(LinkListTest, BatchIntoEmptyListKeepsLaterAppends) {
    LinkList list;
    list.append(std::vector<std::u16string>{u"a", u"b"});
    list.append(std::vector<std::u16string>{u"c"});
    EXPECT_EQ(list.lines(), (std::vector<std::u16string>{u"a", u"b", u"c"}));
}

TEST(LinkListTest, LineBreaksInsideALineAreKeptAsTheyAre) {
    LinkList list;
    list.append(u"a\nb");
    EXPECT_EQ(list.lineCount(), 1u);
    EXPECT_EQ(list.text(), u"a\nb\r\n");
}

} // namespace
} // namespace anchortrawler::harvesting
