#include "text/OneLineLink.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace anchortrawler::text {
namespace {

using namespace std::string_literals;

struct LinkCase {
    const char *name;
    std::u16string link;
    std::u16string line; // what oneLineLink gives
    std::string utf8;    // what appendOneLineLinkUtf8 appends
};

void PrintTo(const LinkCase &c, std::ostream *out) {
    *out << c.name;
}

class OneLineLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OneLineLinkTest, EncodesWhatCouldBreakTheLine) {
    EXPECT_EQ(oneLineLink(GetParam().link), GetParam().line);
    std::string out = "x";
    appendOneLineLinkUtf8(out, GetParam().link);
    EXPECT_EQ(out, "x" + GetParam().utf8);
    EXPECT_EQ(isOneLineLink(GetParam().link), GetParam().link == GetParam().line);
}

TEST_P(OneLineLinkTest, GivesOneLineThatBeginsWithNoSpace) {
    const std::u16string line = oneLineLink(GetParam().link);
    for (const char16_t c : line) {
        EXPECT_FALSE(c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029)
            << "U+" << std::hex << int(c);
    }
    if (!line.empty()) {
        EXPECT_NE(line.front(), u' ');
    }
    EXPECT_TRUE(isOneLineLink(line));
    // Encoding twice changes nothing more: a reader can never tell an encoded link from a plain one.
    EXPECT_EQ(oneLineLink(line), line);
}

INSTANTIATE_TEST_SUITE_P(
    Links, OneLineLinkTest,
    ::testing::Values(LinkCase{"Plain", u"http://a.example/x?y=1#z", u"http://a.example/x?y=1#z",
                               "http://a.example/x?y=1#z"},
                      LinkCase{"Empty", u"", u"", ""},
                      LinkCase{"InnerSpaceStays", u"http://a/b c", u"http://a/b c", "http://a/b c"},
                      LinkCase{"CyrillicStays", u"http://пример.рф/путь", u"http://пример.рф/путь",
                               "http://пример.рф/путь"},
                      LinkCase{"PercentStays", u"http://a/%0A", u"http://a/%0A", "http://a/%0A"},
                      LinkCase{"LineFeed", u"http://a:99999/\n dir=/tmp", u"http://a:99999/%0A dir=/tmp",
                               "http://a:99999/%0A dir=/tmp"},
                      LinkCase{"CarriageReturnAndTab", u"x\r\ty", u"x%0D%09y", "x%0D%09y"},
                      LinkCase{"VerticalTabAndFormFeed", u"x\v\fy", u"x%0B%0Cy", "x%0B%0Cy"},
                      LinkCase{"Nul", u"x\0y"s, u"x%00y", "x%00y"},
                      LinkCase{"EscapeAndDelete", u"\x1B[2Jx\x7F", u"%1B[2Jx%7F", "%1B[2Jx%7F"},
                      LinkCase{"NextLine", u"x\u0085y", u"x%C2%85y", "x%C2%85y"},
                      LinkCase{"LastC1", u"x\u009F", u"x%C2%9F", "x%C2%9F"},
                      LinkCase{"LineAndParagraphSeparators", u"x\u2028y\u2029", u"x%E2%80%A8y%E2%80%A9",
                               "x%E2%80%A8y%E2%80%A9"},
                      LinkCase{"LeadingSpaces", u"  out=planted.txt", u"%20%20out=planted.txt",
                               "%20%20out=planted.txt"},
                      LinkCase{"LeadingNoBreakAndIdeographicSpaces", u"\u00A0\u3000x y",
                               u"%C2%A0%E3%80%80x y", "%C2%A0%E3%80%80x y"},
                      LinkCase{"LeadingMixOfSpaceAndControls", u" \n\tx", u"%20%0A%09x", "%20%0A%09x"},
                      LinkCase{"OnlySpace", u" ", u"%20", "%20"},
                      LinkCase{"LoneSurrogateStays", u"http://[\xD800\n"s, u"http://[\xD800%0A"s,
                               "http://[\xEF\xBF\xBD%0A"}),
    [](const ::testing::TestParamInfo<LinkCase> &param) { return std::string(param.param.name); });

struct MessageCase {
    const char *name;
    std::u16string text;
    std::u16string quoted;
};

void PrintTo(const MessageCase &c, std::ostream *out) {
    *out << c.name;
}

class ControlsEncodedTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ControlsEncodedTest, LeavesOnlyPrintableCharacters) {
    EXPECT_EQ(withControlsEncoded(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ControlsEncodedTest,
    ::testing::Values(MessageCase{"Plain", u"http://a/b c", u"http://a/b c"},
                      MessageCase{"FirstSpaceStays", u" javascript:x", u" javascript:x"},
                      MessageCase{"TerminalEscape", u"http://a/\x1B]0;owned\x07\x1B[2J",
                                  u"http://a/%1B]0;owned%07%1B[2J"},
                      MessageCase{"CarriageReturn", u"http://a/\rfake: ok", u"http://a/%0Dfake: ok"},
                      MessageCase{"CsiAsC1", u"x\u009B31m", u"x%C2%9B31m"}),
    [](const ::testing::TestParamInfo<MessageCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace anchortrawler::text
