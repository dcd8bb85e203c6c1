/*
 * Two tables of cases pin down how automation values turn into text and into 32-bit integers. Each
 * row pairs a value with its expected results, where an absent result means that the conversion
 * must throw AutomationError. One parameterized test sends the text rows through valueToText and
 * countToText, another sends the integer rows through valueToInt32 and lastIndexOf. Two small
 * automation objects supply default values, so the rows also cover objects that stand for a value,
 * for another object, for nothing, or for themselves.
 */
#include "automation/ValueText.h"

#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace anchortrawler::automation {
namespace {

// An object whose default value is given, or that has none.
class DefaultValueObject : public AutomationObject {
public:
    // No value at all differs from a value that is Empty: std::nullopt makes defaultValue throw,
    // while an Empty AutomationValue is returned and converts to empty text.
    explicit DefaultValueObject(std::optional<AutomationValue> value)
        : m_value(std::move(value)) {}
    // Fails for any name, so a conversion that looked up a member instead of asking for the
    // default value would fail its row.
    AutomationValue invoke(std::u16string_view, const std::vector<AutomationValue> &) override {
        throw AutomationError("unknown name");
    }
    // Returns a copy and keeps the member, because the test converts the same object several
    // times.
    AutomationValue defaultValue() override {
        if (!m_value)
            throw AutomationError("no default value");
        return *m_value;
    }

private:
    std::optional<AutomationValue> m_value;
};

// The object made here has a default value in every case, even for an Empty or Null argument. The
// row for an object without one therefore builds its DefaultValueObject directly.
AutomationValue objectWithDefault(AutomationValue value) {
    return AutomationValue::object(std::make_shared<DefaultValueObject>(std::move(value)));
}

// An object whose default value is itself: a cycle.
class SelfDefaultObject : public AutomationObject, public std::enable_shared_from_this<SelfDefaultObject> {
public:
    AutomationValue invoke(std::u16string_view, const std::vector<AutomationValue> &) override {
        throw AutomationError("unknown name");
    }
    // shared_from_this needs a shared_ptr that already owns the object, so instances have to come
    // from std::make_shared, as in the table. Each call leads back to the same object; a
    // conversion that followed defaults without any limit would not end, and the row expects
    // AutomationError.
    AutomationValue defaultValue() override { return AutomationValue::object(shared_from_this()); }
};

struct TextCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique within the table and keep to letters and digits.
    const char *name;
    AutomationValue value;
    std::optional<std::u16string> text; // absent: the conversion fails
};

// GoogleTest finds this through the namespace of TextCase, so it has to stay in the same one.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const TextCase &c, std::ostream *out) {
    *out << c.name;
}

class ValueToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ValueToTextTest, Converts) {
    const TextCase &c = GetParam();
    // The parameter is const, so the calls that take an rvalue need a copy of their own to move
    // from.
    AutomationValue movedFrom = c.value;
    if (c.text) {
        EXPECT_EQ(valueToText(c.value), *c.text);
        EXPECT_EQ(countToText(c.value), *c.text);
        EXPECT_EQ(valueToText(std::move(movedFrom)), *c.text);
    } else {
        // countToText is left out for failing rows because the two functions part ways here: a
        // Null makes valueToText throw but gives empty text from countToText.
        EXPECT_THROW(valueToText(c.value), AutomationError);
        EXPECT_THROW(valueToText(std::move(movedFrom)), AutomationError);
    }
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// The text with a NUL passes its length, 4, because the constructor would otherwise stop at the
// NUL; its literal is split so that the b is not read as one more hex digit of \xD800. The real
// 1e20 lies beyond the 64-bit integers, so its digits cannot come from a cast to one. 1.5e-7 has
// to be written out as 0.00000015, without an exponent, and negative zero loses its sign.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueToTextTest,
    ::testing::Values(
        TextCase{"Text", AutomationValue::text(u"http://a.example/?q=1#x"), u"http://a.example/?q=1#x"},
        TextCase{"TextWithNulAndSurrogate",
                 AutomationValue::text(std::u16string(u"a\0\xD800"
                                                      u"b",
                                                      4)),
                 std::u16string(u"a\0\xD800"
                                u"b",
                                4)},
        TextCase{"EmptyText", AutomationValue::text(u""), u""}, TextCase{"Empty", AutomationValue(), u""},
        TextCase{"Zero", AutomationValue::integer(0), u"0"},
        TextCase{"Positive", AutomationValue::integer(42), u"42"},
        TextCase{"Negative", AutomationValue::integer(-17), u"-17"},
        TextCase{"Int64Min", AutomationValue::integer(std::numeric_limits<std::int64_t>::min()),
                 u"-9223372036854775808"},
        TextCase{"IntegralReal", AutomationValue::real(3.0), u"3"},
        TextCase{"NegativeZero", AutomationValue::real(-0.0), u"0"},
        TextCase{"LargeIntegralReal", AutomationValue::real(1e20), u"100000000000000000000"},
        TextCase{"Fraction", AutomationValue::real(0.1), u"0.1"},
        TextCase{"NegativeFraction", AutomationValue::real(-2.5), u"-2.5"},
        TextCase{"SmallFraction", AutomationValue::real(1.5e-7), u"0.00000015"},
        TextCase{"RoundTrip", AutomationValue::real(1.0 / 3.0), u"0.3333333333333333"},
        TextCase{"NaN", AutomationValue::real(kNaN), std::nullopt},
        TextCase{"Infinity", AutomationValue::real(kInfinity), std::nullopt},
        TextCase{"Null", AutomationValue::null(), std::nullopt},
        TextCase{"ObjectDefaultText", objectWithDefault(AutomationValue::text(u"http://b/")), u"http://b/"},
        TextCase{"ObjectDefaultInteger", objectWithDefault(AutomationValue::integer(5)), u"5"},
        TextCase{"ObjectDefaultEmpty", objectWithDefault(AutomationValue()), u""},
        TextCase{"ObjectOfObject", objectWithDefault(objectWithDefault(AutomationValue::text(u"deep"))),
                 u"deep"},
        TextCase{"ObjectDefaultNull", objectWithDefault(AutomationValue::null()), std::nullopt},
        TextCase{"ObjectWithoutDefault",
                 AutomationValue::object(std::make_shared<DefaultValueObject>(std::nullopt)), std::nullopt},
        TextCase{"NullReference", AutomationValue::object(nullptr), std::nullopt},
        TextCase{"DefaultValueCycle", AutomationValue::object(std::make_shared<SelfDefaultObject>()),
                 std::nullopt}),
    [](const ::testing::TestParamInfo<TextCase> &param) { return std::string(param.param.name); });

// A count of 0 must stay "0", so that it can be told from a Null count, which becomes empty text.
TEST(CountToTextTest, NullGivesEmptyText) {
    EXPECT_EQ(countToText(AutomationValue::null()), u"");
    EXPECT_EQ(countToText(AutomationValue::integer(0)), u"0");
    // Only a Null count itself is forgiven, not a Null behind an object.
    EXPECT_THROW(countToText(objectWithDefault(AutomationValue::null())), AutomationError);
}

// The two results are independent, since either may exist without the other. 2147483648 does not
// fit 32 bits but its last index 2147483647 does; -2147483648 fits, but one less does not.
struct IntCase {
    const char *name;
    AutomationValue value;
    std::optional<std::int32_t> asInt32;   // valueToInt32; absent: fails
    // One is subtracted before rounding, not after: for 2.5 the last index is 1.5 rounded to even,
    // 2, and not 2 - 1 = 1.
    std::optional<std::int32_t> lastIndex; // lastIndexOf; absent: fails
};

void PrintTo(const IntCase &c, std::ostream *out) {
    *out << c.name;
}

class Int32ConversionTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(Int32ConversionTest, Converts) {
    const IntCase &c = GetParam();
    if (c.asInt32)
        EXPECT_EQ(valueToInt32(c.value), *c.asInt32);
    else
        EXPECT_THROW(valueToInt32(c.value), AutomationError);
    if (c.lastIndex)
        EXPECT_EQ(lastIndexOf(c.value), *c.lastIndex);
    else
        EXPECT_THROW(lastIndexOf(c.value), AutomationError);
}

constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();
// The table widens this to 64 bits before adding 1, because the sum would overflow in 32.
constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();

// Three kinds of nothing behave differently: Empty counts as 0 with last index -1, while Null and
// empty text fail. Text may have surrounding blanks, a sign, a fraction and leading zeros, which
// do not make it octal: "0009" is 9. It rounds as a real does, so "2.5" gives 2 and 2. Exponents,
// trailing letters, a second point and digits outside ASCII fail.
INSTANTIATE_TEST_SUITE_P(
    Values, Int32ConversionTest,
    ::testing::Values(
        IntCase{"Empty", AutomationValue(), 0, -1},
        IntCase{"Null", AutomationValue::null(), std::nullopt, std::nullopt},
        IntCase{"Zero", AutomationValue::integer(0), 0, -1},
        IntCase{"Count", AutomationValue::integer(42), 42, 41},
        IntCase{"Negative", AutomationValue::integer(-5), -5, -6},
        IntCase{"Max32", AutomationValue::integer(kMax32), kMax32, kMax32 - 1},
        IntCase{"JustAboveMax32", AutomationValue::integer(std::int64_t(kMax32) + 1), std::nullopt, kMax32},
        IntCase{"Min32", AutomationValue::integer(kMin32), kMin32, std::nullopt},
        IntCase{"Int64Min", AutomationValue::integer(std::numeric_limits<std::int64_t>::min()), std::nullopt,
                std::nullopt},
        IntCase{"IntegralReal", AutomationValue::real(3.0), 3, 2},
        IntCase{"HalfDownToEven", AutomationValue::real(2.5), 2, 2}, // 2.5 -> 2; 1.5 -> 2
        IntCase{"HalfUpToEven", AutomationValue::real(3.5), 4, 2},   // 3.5 -> 4; 2.5 -> 2
        IntCase{"NegativeHalf", AutomationValue::real(-0.5), 0, -2}, // -0.5 -> 0; -1.5 -> -2
        IntCase{"AboveHalf", AutomationValue::real(2.6), 3, 2},
        IntCase{"BelowHalf", AutomationValue::real(2.4), 2, 1},
        IntCase{"RealTooLarge", AutomationValue::real(2147483648.0), std::nullopt, kMax32},
        IntCase{"RealNaN", AutomationValue::real(kNaN), std::nullopt, std::nullopt},
        IntCase{"RealInfinity", AutomationValue::real(-kInfinity), std::nullopt, std::nullopt},
        IntCase{"DecimalText", AutomationValue::text(u"12"), 12, 11},
        IntCase{"SignedText", AutomationValue::text(u"-3"), -3, -4},
        IntCase{"PlusText", AutomationValue::text(u"+3"), 3, 2},
        IntCase{"SpacedText", AutomationValue::text(u"  7\t"), 7, 6},
        IntCase{"FractionText", AutomationValue::text(u"2.5"), 2, 2},
        IntCase{"LeadingZeros", AutomationValue::text(u"0009"), 9, 8},
        IntCase{"HugeText", AutomationValue::text(u"99999999999999999999999"), std::nullopt, std::nullopt},
        IntCase{"EmptyText", AutomationValue::text(u""), std::nullopt, std::nullopt},
        IntCase{"WordText", AutomationValue::text(u"seven"), std::nullopt, std::nullopt},
        IntCase{"TrailingGarbage", AutomationValue::text(u"7px"), std::nullopt, std::nullopt},
        IntCase{"SignOnly", AutomationValue::text(u"-"), std::nullopt, std::nullopt},
        IntCase{"Exponent", AutomationValue::text(u"1e3"), std::nullopt, std::nullopt},
        IntCase{"TwoPoints", AutomationValue::text(u"1.2.3"), std::nullopt, std::nullopt},
        IntCase{"FullwidthDigit", AutomationValue::text(u"\uFF17"), std::nullopt, std::nullopt},
        IntCase{"ObjectDefaultCount", objectWithDefault(AutomationValue::integer(3)), 3, 2},
        IntCase{"NullReference", AutomationValue::object(nullptr), std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<IntCase> &param) { return std::string(param.param.name); });

} // namespace
} // namespace anchortrawler::automation
