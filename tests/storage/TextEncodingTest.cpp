#include "storage/TextEncoding.h"

#include <clocale>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace anchortrawler::storage {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

struct EncodingCase {
    const char *label;
    std::u16string text;
    const char *codeset;
    std::string expected;
    // The best fit comes from the locale's transliteration table, so every case names its locale.
    const char *locale = "C";
};

void PrintTo(const EncodingCase &c, std::ostream *os) {
    *os << c.label;
}

// Sets the locale for one test and puts the previous one back.
class LocaleScope {
public:
    explicit LocaleScope(const char *locale)
        : m_previous(setlocale(LC_ALL, nullptr)) {
        m_active = setlocale(LC_ALL, locale) != nullptr;
    }
    ~LocaleScope() { setlocale(LC_ALL, m_previous.c_str()); }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

class EncodeForCodeset : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodeForCodeset, GivesTheBytesOfTheSet) {
    const EncodingCase &c = GetParam();
    const LocaleScope locale(c.locale);
    ASSERT_TRUE(locale.active()) << c.locale;
    EXPECT_EQ(encodeForCodeset(c.text, c.codeset), c.expected);
}

const std::u16string kThreeLines = u"http://a.test/1\r\nhttp://a.test/2\r\nhttp://a.test/3\r\n";
const std::string kThreeLinesBytes = "http://a.test/1\r\nhttp://a.test/2\r\nhttp://a.test/3\r\n";

INSTANTIATE_TEST_SUITE_P(
    LinkFile, EncodeForCodeset,
    ::testing::Values(
        EncodingCase{"empty list, single-byte set", u"", "ISO-8859-1", ""},
        EncodingCase{"empty list, ASCII", u"", "ANSI_X3.4-1968", ""},
        EncodingCase{"empty list, UTF-8 is the mark alone", u"", "UTF-8", kBom},
        EncodingCase{"three lines with CR LF, CP1251", kThreeLines, "CP1251", kThreeLinesBytes},
        EncodingCase{"three lines with CR LF, UTF-8", kThreeLines, "UTF-8", kBom + kThreeLinesBytes},
        EncodingCase{"Cyrillic in CP1251", u"http://пример.test/Ёж\r\n", "CP1251",
                     "http://\xEF\xF0\xE8\xEC\xE5\xF0.test/\xA8\xE6\r\n"},
        EncodingCase{"Cyrillic in KOI8-R", u"Ёж", "KOI8-R", "\xB3\xD6"},
        EncodingCase{"Cyrillic in UTF-8", u"Ёж", "utf8", kBom + "\xD0\x81\xD0\xB6"},
        EncodingCase{"Chinese in CP1251", u"http://a.test/中文\r\n", "CP1251", "http://a.test/??\r\n"},
        EncodingCase{"Chinese in ISO-8859-1", u"x中文y", "ISO-8859-1", "x??y"},
        EncodingCase{"Cyrillic in ASCII, C locale spells it in Latin", u"a Привет b", "ANSI_X3.4-1968",
                     "a Privet b"},
        EncodingCase{"Cyrillic in ASCII, C.UTF-8 has no best fit", u"a Привет b", "ANSI_X3.4-1968",
                     "a ?????? b", "C.UTF-8"},
        EncodingCase{"Chinese in ASCII", u"a中文b", "ANSI_X3.4-1968", "a??b"},
        EncodingCase{"best fit before the question mark, C locale", u"«é€»", "ANSI_X3.4-1968", "<<?EUR>>"},
        EncodingCase{"best fit before the question mark, C.UTF-8", u"«é€»", "ANSI_X3.4-1968", "<<eEUR>>",
                     "C.UTF-8"},
        EncodingCase{"best fit in a Latin set", u"€ ©", "ISO-8859-1", "EUR \xA9"},
        EncodingCase{"best fit of several letters", u"½…", "ANSI_X3.4-1968", " 1/2 ..."},
        EncodingCase{"pair outside the set is one substitute", u"a\U0001F600b", "CP1251", "a?b"},
        EncodingCase{"pair in UTF-8", u"a\U0001F600b", "UTF-8",
                     kBom + "a\xF0\x9F\x98\x80"
                            "b"},
        EncodingCase{"lone high surrogate, CP1251", std::u16string{u'a', 0xD800, u'b'}, "CP1251", "a?b"},
        EncodingCase{"lone low surrogate, CP1251", std::u16string{u'a', 0xDC00, u'b'}, "CP1251", "a?b"},
        EncodingCase{"lone high surrogate at the end", std::u16string{u'a', 0xD800}, "CP1251", "a?"},
        EncodingCase{"lone high surrogate before a letter of the set", std::u16string{0xD800, u'Ж'}, "CP1251",
                     "?\xC6"},
        EncodingCase{"lone high surrogate before a pair", std::u16string{0xD800, 0xD800, 0xDC00}, "CP1251",
                     "??"},
        EncodingCase{"lone surrogates in UTF-8 become U+FFFD", std::u16string{0xDC00, u'a', 0xD800}, "UTF-8",
                     kBom + "\xEF\xBF\xBD"
                            "a\xEF\xBF\xBD"},
        EncodingCase{"lone surrogate before a pair in UTF-8", std::u16string{0xD800, 0xD800, 0xDC00}, "UTF-8",
                     kBom + "\xEF\xBF\xBD\xF0\x90\x80\x80"},
        EncodingCase{"NUL characters are kept", std::u16string{u'a', 0, u'b'}, "CP1251",
                     std::string("a\0b", 3)},
        EncodingCase{"stateful set returns to ASCII between runs", u"aあb", "ISO-2022-JP",
                     "a\x1B$B$\"\x1B(Bb"},
        EncodingCase{"set that is not ASCII-compatible", std::u16string{u'a', 0xD800}, "UTF-16LE",
                     std::string("a\0?\0", 4)},
        EncodingCase{"unknown set falls back to ASCII", u"aЖ\U0001F600b", "NO-SUCH-CODESET", "a??b"}),
    [](const ::testing::TestParamInfo<EncodingCase> &param) { return "case" + std::to_string(param.index); });

// Mixed text exercises every border between copied ASCII runs and converted runs, and the growth
// of the output when one character becomes several bytes.
TEST(EncodeForCodesetMixed, LongMixedTextEqualsTheSumOfItsPieces) {
    struct Piece {
        std::u16string text;
        std::string cp1251;
        std::string latin1;
    };
    const std::vector<Piece> pieces = {
        {u"a", "a", "a"},
        {u"http://x.test/", "http://x.test/", "http://x.test/"},
        {u"/a-long-stretch-of-plain-ascii-that-is-copied-straight-through-without-the-converter",
         "/a-long-stretch-of-plain-ascii-that-is-copied-straight-through-without-the-converter",
         "/a-long-stretch-of-plain-ascii-that-is-copied-straight-through-without-the-converter"},
        {u"\r\n", "\r\n", "\r\n"},
        {u"Ж", "\xC6", "ZH"},
        {u"中", "?", "?"},
        {u"€", "\x88", "EUR"},
        {u"é", "?", "\xE9"},
        {u"\U0001F600", "?", "?"},
        {std::u16string{0xD800}, "?", "?"},
    };
    const LocaleScope locale("C");
    std::mt19937 random(20180101);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::u16string text;
    std::string cp1251;
    std::string latin1;
    for (int i = 0; i < 20000; ++i) {
        const Piece &piece = pieces[pick(random)];
        text += piece.text;
        cp1251 += piece.cp1251;
        latin1 += piece.latin1;
    }
    EXPECT_EQ(encodeForCodeset(text, "CP1251"), cp1251);
    EXPECT_EQ(encodeForCodeset(text, "ISO-8859-1"), latin1);
}

TEST(EncodeForCodesetMixed, LongTransliterationGrowsTheOutput) {
    // One character whose best fit is seven letters, many times over and between ASCII.
    const LocaleScope locale("C");
    std::u16string text;
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        text += (i % 100 == 0) ? u"\u33AF|" : u"\u33AF";
        expected += (i % 100 == 0) ? "rad/s^2|" : "rad/s^2";
    }
    EXPECT_EQ(encodeForCodeset(text, "ANSI_X3.4-1968"), expected);
}

// The lines with CR LF after each, as the list's text has them.
std::u16string joinedLines(const std::vector<std::u16string> &lines) {
    std::u16string text;
    for (const std::u16string &line : lines)
        text += line + u"\r\n";
    return text;
}

LineSource sourceOf(const std::vector<std::u16string> &lines) {
    return [&lines](const LineVisitor &visit) {
        for (const std::u16string &line : lines)
            visit(line);
    };
}

// Every byte of encodedLines for the lines, collected; taking every piece, it reports them all given.
std::string encodedBytes(const std::vector<std::u16string> &lines, const char *codeset) {
    std::string bytes;
    EXPECT_TRUE(encodedLines(sourceOf(lines), codeset)([&bytes](std::string_view piece) {
        bytes.append(piece);
        return true;
    })) << codeset;
    return bytes;
}

TEST(EncodeLinesForCodeset, GivesTheBytesOfTheJoinedText) {
    const std::u16string loneHigh{0xD83D};
    const std::u16string loneLow{0xDE00};
    const std::vector<std::vector<std::u16string>> lists = {
        {},
        {u""},
        {u"", u"", u""},
        {u"http://a.test/1", u"http://a.test/2"},
        {u"-------------- 12/31/18 13:05:09", u"http://example.test/\u0441\u0441\u044b\u043b\u043a\u0430"},
        {u"\U0001F600", u"x\U0001F600y"},
        // A lone surrogate at either end of a line, where the line end follows or comes before it.
        {u"http://a.test/" + loneHigh, loneLow + u"http://a.test/", loneHigh, loneLow},
        // Long enough for the block-wise copy, with a character that takes three bytes at its end.
        {std::u16string(100, u'a') + u"\u20AC", std::u16string(33, u'b')},
    };
    const LocaleScope locale("C");
    for (const char *codeset : {"UTF-8", "utf8", "CP1251", "ISO-8859-1", "ANSI_X3.4-1968", "NO-SUCH-SET"}) {
        for (std::size_t i = 0; i < lists.size(); ++i)
            EXPECT_EQ(encodedBytes(lists[i], codeset), encodeForCodeset(joinedLines(lists[i]), codeset))
                << codeset << ", list " << i;
    }
}

TEST(EncodeLinesForCodeset, ManyMixedLinesInUtf8) {
    // Enough lines of every kind that the output grows past its first size many times.
    const std::u16string pieces[] = {u"http://a.test/",
                                     u"\u0436",
                                     u"\u20AC",
                                     u"\U0001F600",
                                     std::u16string{0xD800},
                                     std::u16string{0xDC00},
                                     u"",
                                     std::u16string(40, u'z')};
    std::mt19937 random(20180101);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    std::vector<std::u16string> lines;
    for (int i = 0; i < 20000; ++i) {
        std::u16string line;
        for (int k = length(random); k > 0; --k)
            line += pieces[pick(random)];
        lines.push_back(line);
    }
    EXPECT_EQ(encodedBytes(lines, "UTF-8"), encodeForCodeset(joinedLines(lines), "UTF-8"));
}

// A list of some 6 MB in UTF-8 goes out in pieces of at least a megabyte and less than a megabyte more
// than its longest line, which together are the joined text's bytes; a refused piece is the last one
// asked for.
TEST(EncodedLines, Utf8ListGoesOutInPiecesUntilOneIsRefused) {
    std::vector<std::u16string> lines;
    for (int i = 0; i < 200000; ++i)
        lines.push_back(u"http://example.test/p" + std::u16string(i % 20, u'\u0436'));
    lines.insert(lines.begin() + 1000, std::u16string(3 << 20, u'x'));
    const std::string expected = encodeForCodeset(joinedLines(lines), "UTF-8");

    std::vector<std::size_t> sizes;
    std::string bytes;
    EXPECT_TRUE(encodedLines(sourceOf(lines), "UTF-8")([&](std::string_view piece) {
        sizes.push_back(piece.size());
        bytes.append(piece);
        return true;
    }));
    EXPECT_EQ(bytes, expected);
    ASSERT_GT(sizes.size(), 4u);
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_GE(sizes[i], std::size_t(1) << 20) << "piece " << i;
        EXPECT_LT(sizes[i], (std::size_t(1) << 20) + (std::size_t(3) << 20) + 2) << "piece " << i;
    }

    int asked = 0;
    EXPECT_FALSE(encodedLines(sourceOf(lines), "UTF-8")([&asked](std::string_view) { return ++asked < 2; }));
    EXPECT_EQ(asked, 2);
}

TEST(EncodedLines, OtherSetsAndEmptyListsGiveTheJoinedTextsBytes) {
    const LocaleScope locale("C");
    const std::vector<std::u16string> lines = {u"http://a.test/\u0436", u"", u"\u20AC"};
    for (const char *codeset : {"UTF-8", "CP1251", "ISO-8859-1", "NO-SUCH-SET"}) {
        for (const std::vector<std::u16string> &list : {lines, std::vector<std::u16string>{}}) {
            EXPECT_EQ(encodedBytes(list, codeset), encodeForCodeset(joinedLines(list), codeset))
                << codeset << ", " << list.size();
        }
    }
}

TEST(IsUtf8Codeset, RecognisesTheSpellings) {
    struct {
        const char *codeset;
        bool utf8;
    } const cases[] = {{"UTF-8", true},
                       {"utf-8", true},
                       {"UTF8", true},
                       {"utf8", true},
                       {"UTF-16", false},
                       {"UTF-8X", false},
                       {"ANSI_X3.4-1968", false},
                       {"", false},
                       {"CP1251", false},
                       {"ISO-8859-1", false}};
    for (const auto &c : cases)
        EXPECT_EQ(isUtf8Codeset(c.codeset), c.utf8) << c.codeset;
}

TEST(LocaleCodeset, FollowsTheCurrentLocale) {
    struct {
        const char *locale;
        const char *codeset;
    } const cases[] = {{"C", "ANSI_X3.4-1968"}, {"C.UTF-8", "UTF-8"}};
    for (const auto &c : cases) {
        const LocaleScope locale(c.locale);
        ASSERT_TRUE(locale.active()) << c.locale;
        EXPECT_EQ(localeCodeset(), c.codeset) << c.locale;
    }
}

} // namespace
} // namespace anchortrawler::storage
