/*
 * Turns UTF-16 text into UTF-8 and JSON strings, and writes whole pages of links in the line,
 * NUL-separated and JSON formats. The first table checks the two conversions on the same text,
 * side by side, as they differ in how they treat lone surrogates and control characters. The page
 * tests build a DumpedPage and compare everything writePage returns, so separators, key order and
 * the final line end are all part of what is checked.
 */
#include "companion/core/JsonText.h"
#include "companion/core/LinkWriter.h"
#include "text/Utf8Text.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace anchortrawler::companion {
namespace {

using namespace std::string_literals;

struct TextCase {
    const char *name;
    std::u16string text;
    std::string utf8; // as the plain line formats write it
    std::string json; // as a JSON string, quotes included
};

void PrintTo(const TextCase &c, std::ostream *out) {
    *out << c.name;
}

class TextConversionTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextConversionTest, GivesUtf8AndJson) {
    EXPECT_EQ(text::toUtf8(GetParam().text), GetParam().utf8);
    // appendJsonString adds to the string it is given, quotes included, so the test starts from an
    // empty one.
    std::string json;
    appendJsonString(json, GetParam().text);
    EXPECT_EQ(json, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextConversionTest,
    ::testing::Values(
        TextCase{"Ascii", u"http://a.example/x?y=1", "http://a.example/x?y=1", "\"http://a.example/x?y=1\""},
        TextCase{"Empty", u"", "", "\"\""},
        TextCase{"Cyrillic", u"http://пример.рф/путь", "http://пример.рф/путь", "\"http://пример.рф/путь\""},
        TextCase{"SurrogatePair", u"a\U0001F600b",
                 "a\xF0\x9F\x98\x80"
                 "b",
                 "\"a\xF0\x9F\x98\x80"
                 "b\""},
        TextCase{"LoneHighSurrogate", u"a\xD800z"s, "a\xEF\xBF\xBDz", "\"a\\ud800z\""},
        TextCase{"LoneLowSurrogateAtEnd", u"a\xDC01"s, "a\xEF\xBF\xBD", "\"a\\udc01\""},
        TextCase{"SwappedPair", u"\xDE00\xD83D"s, "\xEF\xBF\xBD\xEF\xBF\xBD", "\"\\ude00\\ud83d\""},
        TextCase{"NulAndControls", u"a\0b\x01\x1F\x7F"s, "a\0b\x01\x1F\x7F"s,
                 "\"a\\u0000b\\u0001\\u001f\\u007f\""},
        TextCase{"QuotesAndBackslash", u"\"\\/", "\"\\/", "\"\\\"\\\\/\""},
        TextCase{"LineBreaks", u"a\nb\rc\td", "a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        TextCase{"LineSeparators", u"\u2028\u2029", "\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""}),
    [](const ::testing::TestParamInfo<TextCase> &param) { return std::string(param.param.name); });

DumpedPage samplePage(bool withHeader) {
    DumpedPage page;
    page.page = u"http://127.0.0.1/top";
    if (withHeader)
        page.header = u"-------------- 01.02.2024 10:11:12";
    // Besides a plain link there is an empty address, which must still take up its own record, and
    // one with a line break, which must not become two records. The frame paths have zero, two and
    // one steps to show the JSON array at each length.
    page.links = {DumpedLink{u"http://a/1", {}, u"http://127.0.0.1/top"},
                  DumpedLink{u"", {0, 2}, u"about:srcdoc"}, DumpedLink{u"x\ny", {1}, u"data:text/html,<a>"}};
    return page;
}

struct PageCase {
    const char *name;
    OutputFormat format;
    bool header;
    std::string block;
};

void PrintTo(const PageCase &c, std::ostream *out) {
    *out << c.name;
}

class PageBlockTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageBlockTest, WritesTheWholeBlock) {
    EXPECT_EQ(writePage(samplePage(GetParam().header), GetParam().format), GetParam().block);
}

// One object a line, each repeating the page's address so that a line can be read alone. The line
// break in the third address becomes an escape here, so the address itself is kept unchanged, and
// both JSON rows below share this text.
const std::string kJsonLinks =
    "{\"url\":\"http://a/1\",\"page\":\"http://127.0.0.1/top\",\"frame\":[],\"frameUrl\":\"http://127.0.0.1/"
    "top\"}\n"
    "{\"url\":\"\",\"page\":\"http://127.0.0.1/top\",\"frame\":[0,2],\"frameUrl\":\"about:srcdoc\"}\n"
    "{\"url\":\"x\\ny\",\"page\":\"http://127.0.0.1/top\",\"frame\":[1],\"frameUrl\":\"data:text/"
    "html,<a>\"}\n";

// In the line and NUL formats a line break in an address is written as %0A, even where NUL is the
// separator. Each record, the header included, ends with the separator, so the empty address shows
// as two separators in a row. In JSON the header is an object of its own ahead of the links.
INSTANTIATE_TEST_SUITE_P(
    Formats, PageBlockTest,
    ::testing::Values(
        PageCase{"Lines", OutputFormat::Lines, false, "http://a/1\n\nx%0Ay\n"},
        PageCase{"LinesWithHeader", OutputFormat::Lines, true,
                 "-------------- 01.02.2024 10:11:12\nhttp://a/1\n\nx%0Ay\n"},
        PageCase{"Null", OutputFormat::Null, false, "http://a/1\0\0x%0Ay\0"s},
        PageCase{"NullWithHeader", OutputFormat::Null, true,
                 "-------------- 01.02.2024 10:11:12\0http://a/1\0\0x%0Ay\0"s},
        PageCase{"Json", OutputFormat::Json, false, kJsonLinks},
        PageCase{"JsonWithHeader", OutputFormat::Json, true,
                 "{\"header\":\"-------------- 01.02.2024 10:11:12\",\"page\":\"http://127.0.0.1/top\"}\n" +
                     kJsonLinks}),
    [](const ::testing::TestParamInfo<PageCase> &param) { return std::string(param.param.name); });

TEST(PageBlockTest, JsonGivesEachLinksDetailsAfterItsPlace) {
    DumpedPage page;
    page.page = u"http://127.0.0.1/top";
    // A missing download leaves the key out, while an empty one is written as "download":"", so
    // the two stay apart for the reader. The other details are written even when empty, as the
    // second link's text, rel and title show.
    page.links = {
        DumpedLink(u"http://a/", {}, u"http://127.0.0.1/top",
                   LinkDetails{u"Hello \"world\"", u"a", u"nofollow", u"T", std::nullopt, false}),
        DumpedLink(u"http://b/", {0}, u"http://127.0.0.1/f", LinkDetails{u"", u"area", u"", u"", u"", true})};
    EXPECT_EQ(
        writePage(page, OutputFormat::Json),
        "{\"url\":\"http://a/\",\"page\":\"http://127.0.0.1/top\",\"frame\":[],\"frameUrl\":\"http://"
        "127.0.0.1/top\",\"text\":\"Hello \\\"world\\\"\",\"tag\":\"a\",\"rel\":\"nofollow\",\"title\":\"T\","
        "\"shadow\":false}\n"
        "{\"url\":\"http://b/\",\"page\":\"http://127.0.0.1/top\",\"frame\":[0],\"frameUrl\":\"http://"
        "127.0.0.1/"
        "f\",\"text\":\"\",\"tag\":\"area\",\"rel\":\"\",\"title\":\"\",\"download\":\"\",\"shadow\":"
        "true}\n");
    // The other formats have no room for them.
    EXPECT_EQ(writePage(page, OutputFormat::Lines), "http://a/\nhttp://b/\n");
}

TEST(PageBlockTest, JsonGivesAMediaAddressItsTagAttributeDescriptorAndAlt) {
    DumpedPage page;
    page.page = u"http://127.0.0.1/top";
    // A media address gets tag, attribute and shadow, but no text, rel or title keys. Its
    // descriptor and alt appear only when they have a value, so the poster, which sets neither,
    // leaves both keys out.
    LinkDetails image;
    image.tag = u"img";
    image.attribute = u"srcset";
    image.descriptor = u"640w";
    image.alt = u"A \"cat\"";
    LinkDetails poster;
    poster.tag = u"video";
    poster.attribute = u"poster";
    poster.inShadowTree = true;
    page.links = {DumpedLink(u"http://a/i.png", {}, u"http://127.0.0.1/top", image),
                  DumpedLink(u"http://a/p.jpg", {1}, u"http://127.0.0.1/f", poster)};
    EXPECT_EQ(
        writePage(page, OutputFormat::Json),
        "{\"url\":\"http://a/i.png\",\"page\":\"http://127.0.0.1/top\",\"frame\":[],\"frameUrl\":\"http://"
        "127.0.0.1/top\",\"tag\":\"img\",\"attribute\":\"srcset\",\"descriptor\":\"640w\",\"alt\":\"A "
        "\\\"cat\\\"\",\"shadow\":false}\n"
        "{\"url\":\"http://a/p.jpg\",\"page\":\"http://127.0.0.1/top\",\"frame\":[1],\"frameUrl\":\"http://"
        "127.0.0.1/f\",\"tag\":\"video\",\"attribute\":\"poster\",\"shadow\":true}\n");
    // The lines' form is an address a line, as for links.
    EXPECT_EQ(writePage(page, OutputFormat::Lines), "http://a/i.png\nhttp://a/p.jpg\n");
}

TEST(PageBlockTest, APageWithoutLinksWritesNothingButItsHeader) {
    DumpedPage page;
    page.page = u"http://127.0.0.1/empty";
    // No links means an empty string and not a lone line end or an empty JSON array, so output
    // from several pages can be joined without gaps. A header is still written when there is one.
    EXPECT_EQ(writePage(page, OutputFormat::Lines), "");
    EXPECT_EQ(writePage(page, OutputFormat::Json), "");
    page.header = u"-------------- 01.02.2024";
    EXPECT_EQ(writePage(page, OutputFormat::Lines), "-------------- 01.02.2024\n");
}

} // namespace
} // namespace anchortrawler::companion
