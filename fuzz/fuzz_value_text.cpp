#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"
#include "automation/ValueText.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

using namespace anchortrawler::automation;

namespace {

class ByteReader {
public:
    ByteReader(const std::uint8_t *data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    std::uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }

    std::uint64_t word() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = (value << 8) | byte();
        return value;
    }

private:
    const std::uint8_t *m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

class FuzzObject : public AutomationObject, public std::enable_shared_from_this<FuzzObject> {
public:
    enum class Default { Value, None, Itself };
    FuzzObject(Default kind, AutomationValue value)
        : m_kind(kind)
        , m_value(std::move(value)) {}

    AutomationValue invoke(std::u16string_view, const std::vector<AutomationValue> &) override {
        throw AutomationError("unknown name");
    }

    AutomationValue defaultValue() override {
        switch (m_kind) {
        case Default::Value:
            return m_value;
        case Default::Itself:
            return AutomationValue::object(shared_from_this());
        case Default::None:
            break;
        }
        throw AutomationError("no default value");
    }

private:
    Default m_kind;
    AutomationValue m_value;
};

// Texts lean towards what number parsing looks at.
char16_t textUnit(std::uint8_t byte, ByteReader &reader) {
    static const char kNumberish[] = "0123456789+-. \t";
    if (byte < 0x80)
        return static_cast<char16_t>(kNumberish[byte % (sizeof kNumberish - 1)]);
    if (byte == 0xFF)
        return static_cast<char16_t>((reader.byte() << 8) | reader.byte());
    return static_cast<char16_t>(byte);
}

AutomationValue buildValue(ByteReader &reader, int depth) {
    switch (reader.byte() % 9) {
    case 0:
        return AutomationValue();
    case 1:
        return AutomationValue::null();
    case 2:
        return AutomationValue::integer(static_cast<std::int64_t>(reader.word()));
    case 3: {
        const std::uint64_t bits = reader.word();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return AutomationValue::real(value);
    }
    case 4: {
        const std::uint8_t length = reader.byte() % 40;
        std::u16string text;
        for (std::uint8_t i = 0; i < length; ++i)
            text.push_back(textUnit(reader.byte(), reader));
        return AutomationValue::text(std::move(text));
    }
    case 5:
        return AutomationValue::object(std::make_shared<FuzzObject>(
            FuzzObject::Default::Value, depth < 40 ? buildValue(reader, depth + 1) : AutomationValue()));
    case 6:
        return AutomationValue::object(nullptr);
    case 7:
        return AutomationValue::object(
            std::make_shared<FuzzObject>(FuzzObject::Default::None, AutomationValue()));
    default:
        return AutomationValue::object(
            std::make_shared<FuzzObject>(FuzzObject::Default::Itself, AutomationValue()));
    }
}

template <typename Call> auto attempt(Call call) -> std::optional<decltype(call())> {
    try {
        return call();
    } catch (const AutomationError &) {
        return std::nullopt;
    }
}

void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

std::string narrow(const std::u16string &text) {
    std::string out;
    for (char16_t unit : text) {
        check(unit < 0x80);
        out.push_back(static_cast<char>(unit));
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ByteReader reader(data, size);
    const AutomationValue value = buildValue(reader, 0);

    const auto text = attempt([&] { return valueToText(value); });
    const auto count = attempt([&] { return countToText(value); });
    const auto asInt32 = attempt([&] { return valueToInt32(value); });
    const auto lastIndex = attempt([&] { return lastIndexOf(value); });

    if (value.isNull())
        check(!text && count && count->empty() && !asInt32 && !lastIndex);
    else
        check(text == count);

    switch (value.kind()) {
    case AutomationValue::Kind::Integer: {
        const std::int64_t integer = value.asInteger();
        const std::string decimal = std::to_string(integer);
        check(text && *text == std::u16string(decimal.begin(), decimal.end()));
        const bool fits = integer >= INT32_MIN && integer <= INT32_MAX;
        check(asInt32.has_value() == fits);
        if (fits)
            check(*asInt32 == integer);
        // The text of an integer converts back to the same number.
        const auto again = attempt([&] { return valueToInt32(AutomationValue::text(*text)); });
        check(again == asInt32);
        if (asInt32 && *asInt32 != INT32_MIN)
            check(lastIndex && *lastIndex == *asInt32 - 1);
        break;
    }
    case AutomationValue::Kind::Real: {
        const double real = value.asReal();
        if (text) {
            // Plain digits that read back as the same double.
            const std::string digits = narrow(*text);
            check(digits.find_first_of("eE") == std::string::npos);
            double back = 0;
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), back);
            check(result.ec == std::errc() && result.ptr == digits.data() + digits.size() && back == real);
        }
        break;
    }
    case AutomationValue::Kind::Empty:
        check(text && text->empty() && asInt32 == 0 && lastIndex == -1);
        break;
    case AutomationValue::Kind::Text:
        check(text && *text == value.asText());
        break;
    default:
        break;
    }
    return 0;
}
