/*
 * Checks how script arguments become JavaScript literals and how a function expression and its
 * arguments are joined into a call. Strings run through a table of cases that pairs a text with
 * its expected literal; numbers, booleans and calls have plain tests. The expected texts fix the
 * output exactly, down to the comma and space between arguments.
 */
#include "pagescripts/ScriptCall.h"

#include <gtest/gtest.h>

using namespace anchortrawler::pagescripts;

namespace {

struct StringCase {
    const char *name;
    std::string text;
    std::string literal;
};

class StringArgumentTest : public testing::TestWithParam<StringCase> {};

TEST_P(StringArgumentTest, IsAQuotedLiteralOfTheSameText) {
    EXPECT_EQ(ScriptArgument::string(GetParam().text).literal(), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, StringArgumentTest,
    testing::Values(StringCase{"Empty", "", R"("")"}, StringCase{"Hexadecimal", "0af3", R"("0af3")"},
                    StringCase{"Quotes", R"(say "hi" 'there')", R"("say \"hi\" 'there'")"},
                    StringCase{"Backslashes", R"(a\/b\\c)", R"("a\\/b\\\\c")"},
                    StringCase{"ClosingScriptAndComment", "*/ }); //", R"("*/ }); //")"},
                    StringCase{"LineBreaksAndControls", std::string("a\nb\rc\td\0e\x7f", 10),
                               R"("a\u000ab\u000dc\u0009d\u0000e\u007f")"},
                    StringCase{"Utf8", "\xd1\x81\xd1\x81\xd1\x8b\xd0\xbb\xd0\xba\xd0\xb0 \xe2\x80\xa8",
                               "\"\xd1\x81\xd1\x81\xd1\x8b\xd0\xbb\xd0\xba\xd0\xb0 \xe2\x80\xa8\""}),
    [](const testing::TestParamInfo<StringCase> &caseInfo) { return std::string(caseInfo.param.name); });

TEST(ScriptArgumentTest, NumbersAndBooleansAreBareLiterals) {
    EXPECT_EQ(ScriptArgument::number(200).literal(), "200");
    EXPECT_EQ(ScriptArgument::number(-7).literal(), "-7");
    EXPECT_EQ(ScriptArgument::boolean(true).literal(), "true");
    EXPECT_EQ(ScriptArgument::boolean(false).literal(), "false");
}

TEST(CallExpressionTest, CallsTheFunctionWithItsArgumentsInOrder) {
    EXPECT_EQ(callExpression(
                  "(function (a, b, c) { return a; })",
                  {ScriptArgument::string("x"), ScriptArgument::number(3), ScriptArgument::boolean(true)}),
              R"((function (a, b, c) { return a; })("x", 3, true))");
}

// An empty list must still give the parentheses; without them the function would be named but not
// run.
TEST(CallExpressionTest, WithoutArgumentsCallsWithNone) {
    EXPECT_EQ(callExpression("(function () {})", {}), "(function () {})()");
}

} // namespace
