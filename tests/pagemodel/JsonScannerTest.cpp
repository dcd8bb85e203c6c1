/*
 * Exercises a pull scanner for JSON held in UTF-16. Its caller steps through objects and arrays,
 * reads or skips the value it stands on, and finally asks for the end of the text. Tables of cases
 * cover accepted texts, refused texts with the offset of the error, decoded strings and bounded
 * counts. Single tests then cover a mixed walk, the nesting cap and errors raised by the caller.
 */
#include "pagemodel/JsonScanner.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace anchortrawler::pagemodel {
namespace {

using namespace std::string_literals;

constexpr int kNesting = 64;

// Skipping stops after one complete value, so only the check for the end catches what follows it:
// "1 2" passes the first call and fails the second.
void skipWhole(std::u16string_view text, int nesting = kNesting) {
    JsonScanner json(text, nesting);
    json.skipValue();
    json.expectEnd();
}

struct TextCase {
    const char *name;
    std::u16string text;
};

void PrintTo(const TextCase &c, std::ostream *out) {
    *out << c.name;
}

class ValidJson : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValidJson, IsSkippedWhole) {
    EXPECT_NO_THROW(skipWhole(GetParam().text));
}

// Duplicate names and surrogates without a partner are accepted: the scanner checks grammar, not
// meaning.
INSTANTIATE_TEST_SUITE_P(Texts, ValidJson,
                         ::testing::Values(TextCase{"EmptyObject", u"{}"}, TextCase{"EmptyArray", u" [ ] "},
                                           TextCase{"Literals", u"[true,false,null]"}, TextCase{"Zero", u"0"},
                                           TextCase{"NegativeZero", u"-0"}, TextCase{"Fraction", u"-12.5"},
                                           TextCase{"Exponents", u"[1e5,1E+5,1.5e-05]"},
                                           TextCase{"Escapes", uR"("\"\\\/\b\f\n\r\t\u00e9\uD800")"},
                                           TextCase{"RawLoneSurrogate", u"\"\xDC00\""s},
                                           TextCase{"Nested", uR"({"a":[{"b":{}},[[]]],"c":"d"})"},
                                           TextCase{"SpaceEverywhere", u" \t\r\n{ \"a\" :\n[ 1 , 2 ] }\n"},
                                           TextCase{"DuplicateNames", uR"({"a":1,"a":2})"}),
                         [](const ::testing::TestParamInfo<TextCase> &param) {
                             // GoogleTest builds the test's name from this, so case names must be
                             // unique and free of spaces and punctuation.
                             return std::string(param.param.name);
                         });

// The offset counts UTF-16 units from the start of the text, leading space included.
struct RefusedCase {
    const char *name;
    std::u16string text;
    std::size_t offset;
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
    *out << c.name;
}

class RefusedJson : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedJson, FailsAtItsOffset) {
    try {
        // The cap of 2 lets a short text reach the nesting error; no other case here goes deeper
        // than one level.
        skipWhole(GetParam().text, 2);
        FAIL() << "accepted";
    } catch (const JsonScanError &error) {
        EXPECT_EQ(error.offset(), GetParam().offset) << error.what();
        EXPECT_FALSE(error.reason().empty());
    }
}

// Offsets follow where the scanner notices the fault. A bad literal is reported at its first
// letter, so "tru" gives 0. Too deep an array is reported after the bracket that goes too far: the
// third one is at 2, the error at 3. A bad hex digit is likewise reported one past itself: the G
// is at 5, the error at 6. Texts that break off report their length.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedJson,
    ::testing::Values(
        RefusedCase{"Empty", u"", 0}, RefusedCase{"SpaceOnly", u"  ", 2},
        RefusedCase{"TrailingCommaInArray", u"[1,]", 3},
        RefusedCase{"TrailingCommaInObject", uR"({"a":1,})", 7},
        RefusedCase{"MissingColon", uR"({"a" 1})", 5}, RefusedCase{"MissingCommaInArray", u"[1 2]", 4},
        RefusedCase{"BareName", u"{a:1}", 1}, RefusedCase{"SingleQuotes", u"['a']", 1},
        RefusedCase{"UnterminatedString", u"\"abc", 4}, RefusedCase{"RawControlCharacter", u"\"a\nb\"", 2},
        RefusedCase{"RawNul", u"\"\0\""s, 1}, RefusedCase{"BadEscape", uR"("\x")", 2},
        RefusedCase{"ShortUnicodeEscape", uR"("\u12")", 3},
        RefusedCase{"NonHexUnicodeEscape", uR"("\u12G4")", 6}, RefusedCase{"BadLiteral", u"tru", 0},
        RefusedCase{"LoneMinus", u"-", 1}, RefusedCase{"PlusSign", u"+1", 0},
        RefusedCase{"LeadingZero", u"01", 1}, RefusedCase{"BareFraction", u"1.", 2},
        RefusedCase{"BareExponent", u"1e+", 3}, RefusedCase{"TextAfterTheValue", u"1 2", 2},
        RefusedCase{"ByteOrderMark", u"\uFEFF{}", 0}, RefusedCase{"NestedTooDeep", u"[[[]]]", 3},
        RefusedCase{"UnclosedArray", u"[1", 2}),
    [](const ::testing::TestParamInfo<RefusedCase> &param) { return std::string(param.param.name); });

struct StringCase {
    const char *name;
    std::u16string text;
    std::u16string value;
};

void PrintTo(const StringCase &c, std::ostream *out) {
    *out << c.name;
}

class JsonStrings : public ::testing::TestWithParam<StringCase> {};

TEST_P(JsonStrings, ComeOutExactly) {
    JsonScanner json(GetParam().text, kNesting);
    EXPECT_EQ(json.readString(), GetParam().value);
    EXPECT_NO_THROW(json.expectEnd());
}

// Escapes are decoded one unit at a time: an escaped pair forms one character, and a lone half
// comes through unchanged. The expected "a\xD800" is a literal of its own because a hex escape
// would otherwise take in the following b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStrings,
    ::testing::Values(StringCase{"Plain", uR"("http://a.example/")", u"http://a.example/"},
                      StringCase{"Empty", uR"("")", u""},
                      StringCase{"ShortEscapes", uR"("\"\\\/\b\f\n\r\t")", u"\"\\/\b\f\n\r\t"},
                      StringCase{"UnicodeEscape", uR"("caf\u00E9")", u"café"},
                      StringCase{"EscapedPair", uR"("\ud83d\ude00")", u"\U0001F600"},
                      StringCase{"EscapedLoneHigh", uR"("a\ud800b")",
                                 u"a\xD800"
                                 u"b"s},
                      StringCase{"EscapedLoneLow", uR"("\udc00")", u"\xDC00"s},
                      StringCase{"EscapedNul", uR"("a\u0000b")", u"a\0b"s},
                      StringCase{"RawLoneSurrogate", u"\"\xD800z\""s, u"\xD800z"s}),
    [](const ::testing::TestParamInfo<StringCase> &param) { return std::string(param.param.name); });

// The value is compared only when the text is accepted; refused cases just carry 0 there.
struct CountCase {
    const char *name;
    std::u16string text;
    std::int64_t largest;
    bool accepted;
    std::int64_t value;
};

void PrintTo(const CountCase &c, std::ostream *out) {
    *out << c.name;
}

class JsonCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(JsonCounts, AreWholeAndInRange) {
    JsonScanner json(GetParam().text, kNesting);
    if (GetParam().accepted) {
        EXPECT_EQ(json.readCount(GetParam().largest), GetParam().value);
    } else {
        EXPECT_THROW(json.readCount(GetParam().largest), JsonScanError);
    }
}

// The largest value up to which a double holds every whole number exactly, 9007199254740992.
constexpr std::int64_t k2To53 = std::int64_t(1) << 53;

// The limit itself is allowed and one more is not. A count must be written in plain digits: "1.0"
// and "1e3" are refused although their values are whole, and a number far beyond 64 bits must fail
// rather than wrap round into range.
INSTANTIATE_TEST_SUITE_P(
    Texts, JsonCounts,
    ::testing::Values(CountCase{"Zero", u"0", 10, true, 0}, CountCase{"Some", u" 42", 100, true, 42},
                      CountCase{"TheLargest", u"9007199254740992", k2To53, true, k2To53},
                      CountCase{"AboveTheLargest", u"9007199254740993", k2To53, false, 0},
                      CountCase{"OneDigitAbove", u"5", 4, false, 0},
                      CountCase{"FarAboveInt64", u"99999999999999999999999", k2To53, false, 0},
                      CountCase{"Negative", u"-1", 10, false, 0}, CountCase{"Fraction", u"1.0", 10, false, 0},
                      CountCase{"Exponent", u"1e3", 10000, false, 0},
                      CountCase{"LeadingZero", u"01", 10, false, 0},
                      CountCase{"Text", uR"("3")", 10, false, 0}),
    [](const ::testing::TestParamInfo<CountCase> &param) { return std::string(param.param.name); });

TEST(JsonScannerTest, WalksMembersAndItemsInOrder) {
    JsonScanner json(uR"({"a":[1,{"b":null}], "c\u0041":"x", "":true, "d":[]})", kNesting);
    std::vector<std::u16string> names;
    json.enterObject();
    // Once a name is returned, its value has to be read or skipped before the next name is asked
    // for, so every branch below uses up its value.
    while (const auto name = json.nextMember()) {
        names.emplace_back(*name);
        if (*name == u"a") {
            json.enterArray();
            ASSERT_TRUE(json.nextItem());
            EXPECT_EQ(json.readCount(10), 1);
            ASSERT_TRUE(json.nextItem());
            json.enterObject();
            const auto inner = json.nextMember();
            ASSERT_TRUE(inner.has_value());
            EXPECT_EQ(*inner, u"b");
            EXPECT_TRUE(json.skipNull());
            // The call that finds no more members also consumes the closing brace. Without it the
            // array around this object could not go on.
            EXPECT_FALSE(json.nextMember().has_value());
            EXPECT_FALSE(json.nextItem());
        } else if (*name == u"cA") {
            EXPECT_EQ(json.readString(), u"x");
        } else if (*name == u"d") {
            json.enterArray();
            EXPECT_FALSE(json.nextItem());
        } else {
            // When the value is not null, nothing is consumed, and the skip that follows still
            // finds it.
            EXPECT_FALSE(json.skipNull());
            json.skipValue();
        }
    }
    EXPECT_NO_THROW(json.expectEnd());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"a", u"cA", u"", u"d"}));
}

TEST(JsonScannerTest, NestingUpToTheCapIsEntered) {
    const auto nested = [](int depth) { return std::u16string(depth, u'[') + std::u16string(depth, u']'); };
    // The cap is inclusive: 64 open arrays pass and the 65th is refused.
    EXPECT_NO_THROW(skipWhole(nested(kNesting)));
    EXPECT_THROW(skipWhole(nested(kNesting + 1)), JsonScanError);
}

TEST(JsonScannerTest, ItsReaderRefusesAtThePosition) {
    JsonScanner json(uR"({"v":2})", kNesting);
    json.enterObject();
    ASSERT_TRUE(json.nextMember().has_value());
    EXPECT_EQ(json.readCount(10), 2);
    try {
        json.fail("unsupported");
        FAIL() << "no error";
    } catch (const JsonScanError &error) {
        // After the 2 at offset 5 has been read the scanner stands on the brace at 6, and an error
        // raised by the caller carries that position.
        EXPECT_EQ(error.offset(), 6u);
        EXPECT_EQ(error.reason(), "unsupported");
        EXPECT_EQ(std::string(error.what()), "at offset 6: unsupported");
    }
}

} // namespace
} // namespace anchortrawler::pagemodel
