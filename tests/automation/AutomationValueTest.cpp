#include "automation/AutomationValue.h"

#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace anchortrawler::automation {
namespace {

// Answers one member and remembers the name and arguments it was called with.
class EchoObject : public AutomationObject {
public:
    AutomationValue invoke(std::u16string_view member,
                           const std::vector<AutomationValue> &arguments) override {
        lastMember = std::u16string(member);
        lastArgumentCount = arguments.size();
        if (!memberNameEquals(member, u"answer"))
            throw AutomationError("unknown name");
        return AutomationValue::integer(42);
    }
    AutomationValue defaultValue() override { return AutomationValue::text(u"echo"); }

    std::u16string lastMember;
    std::size_t lastArgumentCount = 0;
};

TEST(AutomationValueTest, KindsAndAccessors) {
    EXPECT_EQ(AutomationValue().kind(), AutomationValue::Kind::Empty);
    EXPECT_TRUE(AutomationValue().isEmpty());
    EXPECT_TRUE(AutomationValue::null().isNull());
    EXPECT_FALSE(AutomationValue::null().isEmpty());
    EXPECT_EQ(AutomationValue::integer(-7).asInteger(), -7);
    EXPECT_EQ(AutomationValue::real(2.5).asReal(), 2.5);
    EXPECT_EQ(AutomationValue::text(u"x").asText(), u"x");
    EXPECT_EQ(AutomationValue::object(nullptr).kind(), AutomationValue::Kind::Object);
    EXPECT_EQ(AutomationValue::object(nullptr).asObject(), nullptr);
    AutomationValue text = AutomationValue::text(u"moved out");
    EXPECT_EQ(text.asText(), u"moved out");
    EXPECT_EQ(std::move(text).asText(), u"moved out");

    EXPECT_THROW(AutomationValue().asInteger(), AutomationError);
    EXPECT_THROW(AutomationValue::integer(1).asReal(), AutomationError);
    EXPECT_THROW(AutomationValue::integer(1).asText(), AutomationError);
    EXPECT_THROW(AutomationValue::text(u"1").asInteger(), AutomationError);
    EXPECT_THROW(AutomationValue::null().asObject(), AutomationError);
}

TEST(AutomationValueTest, GetAndCallReachTheHeldObject) {
    auto object = std::make_shared<EchoObject>();
    const AutomationValue value = AutomationValue::object(object);
    EXPECT_EQ(value.get(u"ANSWER").asInteger(), 42);
    EXPECT_EQ(object->lastMember, u"ANSWER");
    EXPECT_EQ(object->lastArgumentCount, 0u);
    EXPECT_EQ(value.call(u"answer", {AutomationValue::integer(1), AutomationValue()}).asInteger(), 42);
    EXPECT_EQ(object->lastArgumentCount, 2u);
    EXPECT_THROW(value.get(u"question"), AutomationError);
}

TEST(AutomationValueTest, ValueHoldsItsOwnReference) {
    std::weak_ptr<EchoObject> watch;
    AutomationValue value;
    {
        auto object = std::make_shared<EchoObject>();
        watch = object;
        value = AutomationValue::object(object);
    }
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(value.get(u"answer").asInteger(), 42);
    value = AutomationValue();
    EXPECT_TRUE(watch.expired());
}

TEST(AutomationValueTest, CallsOnValuesWithoutAnObjectFail) {
    const AutomationValue values[] = {AutomationValue(),           AutomationValue::null(),
                                      AutomationValue::integer(1), AutomationValue::real(1.5),
                                      AutomationValue::text(u"x"), AutomationValue::object(nullptr)};
    for (const AutomationValue &value : values) {
        EXPECT_THROW(value.get(u"answer"), AutomationError);
        EXPECT_THROW(value.call(u"answer", {AutomationValue::integer(0)}), AutomationError);
    }
    try {
        AutomationValue::object(nullptr).get(u"answer");
        FAIL() << "no error";
    } catch (const AutomationError &error) {
        EXPECT_NE(std::string(error.what()).find("null reference"), std::string::npos) << error.what();
    }
}

struct NameCase {
    std::u16string a;
    std::u16string b;
    bool equal;
};

void PrintTo(const NameCase &c, std::ostream *out) {
    for (const std::u16string *name : {&c.a, &c.b}) {
        *out << (name == &c.a ? "" : " vs ");
        for (char16_t unit : *name)
            *out << (unit < 0x80 ? static_cast<char>(unit) : '?');
    }
}

class MemberNameEqualsTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MemberNameEqualsTest, ComparesAsciiWithoutCase) {
    const NameCase &c = GetParam();
    EXPECT_EQ(memberNameEquals(c.a, c.b), c.equal);
    EXPECT_EQ(memberNameEquals(c.b, c.a), c.equal);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MemberNameEqualsTest,
    ::testing::Values(NameCase{u"Links", u"links", true}, NameCase{u"LENGTH", u"length", true},
                      NameCase{u"tagName", u"TAGNAME", true}, NameCase{u"Item", u"Items", false},
                      NameCase{u"", u"", true}, NameCase{u"href", u"hre", false},
                      NameCase{u"a[", u"A{", false}, // '[' and '{' differ by the case bit but are no letters
                      NameCase{u"@", u"`", false},
                      NameCase{u"\u0414", u"\u0434", false}, // non-ASCII keeps its case
                      NameCase{u"frames", u"frame\u0073", true}));

} // namespace
} // namespace anchortrawler::automation
