#include "text/Utf8Text.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace anchortrawler::text {
namespace {

using namespace std::string_literals;

struct Utf8Case {
    const char *name;
    std::u16string utf16;
    std::string utf8;
};

void PrintTo(const Utf8Case &c, std::ostream *out) {
    *out << c.name;
}

class Utf8Conversion : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Conversion, GivesTheBytes) {
    EXPECT_EQ(toUtf8(GetParam().utf16), GetParam().utf8);
}

TEST_P(Utf8Conversion, AppendsAfterWhatIsThere) {
    std::string out = "x";
    appendUtf8(out, GetParam().utf16);
    EXPECT_EQ(out, "x" + GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Conversion,
    ::testing::Values(Utf8Case{"Empty", u"", ""},
                      Utf8Case{"Ascii", u"http://a.example/", "http://a.example/"},
                      Utf8Case{"Nul", u"a\0b"s, "a\0b"s}, Utf8Case{"LastOfOneByte", u"\x7F", "\x7F"},
                      Utf8Case{"FirstOfTwoBytes", u"\x80", "\xC2\x80"},
                      Utf8Case{"LastOfTwoBytes", u"\x7FF", "\xDF\xBF"},
                      Utf8Case{"FirstOfThreeBytes", u"\x800", "\xE0\xA0\x80"},
                      Utf8Case{"Cyrillic", u"путь", "\xD0\xBF\xD1\x83\xD1\x82\xD1\x8C"},
                      Utf8Case{"LastOfTheBmp", u"\xFFFF", "\xEF\xBF\xBF"},
                      Utf8Case{"PairFirstBeyondTheBmp", u"\xD800\xDC00"s, "\xF0\x90\x80\x80"},
                      Utf8Case{"PairLastCharacter", u"\xDBFF\xDFFF"s, "\xF4\x8F\xBF\xBF"},
                      Utf8Case{"PairBetweenAscii", u"a\U0001F600b",
                               "a\xF0\x9F\x98\x80"
                               "b"},
                      Utf8Case{"LoneHighBeforeAscii", u"\xD83Dz"s, "\xEF\xBF\xBDz"},
                      Utf8Case{"LoneHighAtEnd", u"a\xDBFF"s, "a\xEF\xBF\xBD"},
                      Utf8Case{"TwoHighsThenLow", u"\xD83D\xD83D\xDE00"s, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
                      Utf8Case{"LoneLowAtStart",
                               u"\xDC00"
                               u"a"s,
                               "\xEF\xBF\xBD"
                               "a"},
                      Utf8Case{"SwappedPair", u"\xDE00\xD83D"s, "\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<Utf8Case> &param) { return std::string(param.param.name); });

} // namespace
} // namespace anchortrawler::text
