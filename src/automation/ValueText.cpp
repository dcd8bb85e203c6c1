#include "automation/ValueText.h"

#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace anchortrawler::automation {

namespace {

// An object's default value may itself be an object; a chain this long means a cycle.
constexpr int kMaxDefaultValueChain = 32;

std::u16string widenAscii(const char *first, const char *last) {
    return std::u16string(first, last);
}

std::u16string integerText(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return widenAscii(buffer, result.ptr);
}

std::u16string realText(double value) {
    if (!std::isfinite(value))
        throw AutomationError("type mismatch: the number cannot be converted to text");
    if (value == 0.0)
        return u"0"; // also -0.0
    // Shortest round-trip form without exponent; integral values come out as plain digits.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        throw AutomationError("type mismatch: the number cannot be converted to text");
    return widenAscii(buffer, result.ptr);
}

const AutomationValue &resolveDefault(const AutomationValue &value, AutomationValue &holder) {
    const AutomationValue *current = &value;
    for (int depth = 0; current->kind() == AutomationValue::Kind::Object; ++depth) {
        if (depth == kMaxDefaultValueChain)
            throw AutomationError("type mismatch: the object's default value cannot be resolved");
        const ObjectRef &object = current->asObject();
        if (!object)
            throw AutomationError("late-bound call on a null reference");
        holder = object->defaultValue();
        current = &holder;
    }
    return *current;
}

// A number as read from an automation value: integers stay exact, everything else is a double.
struct Number {
    bool isInteger = true;
    std::int64_t integer = 0;
    double real = 0.0;
};

bool isSpace(char16_t unit) {
    return unit == u' ' || unit == u'\t';
}

// Accepts an optionally signed decimal number with optional fraction, surrounded by spaces or tabs.
Number parseDecimalText(const std::u16string &text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    std::string ascii;
    ascii.reserve(end - begin);
    std::size_t position = begin;
    if (position < end && (text[position] == u'-' || text[position] == u'+')) {
        if (text[position] == u'-')
            ascii.push_back('-');
        ++position;
    }
    std::size_t digits = 0;
    bool fraction = false;
    for (; position < end; ++position) {
        const char16_t unit = text[position];
        if (unit >= u'0' && unit <= u'9') {
            ascii.push_back(static_cast<char>(unit));
            ++digits;
        } else if (unit == u'.' && !fraction) {
            ascii.push_back('.');
            fraction = true;
        } else {
            break;
        }
    }
    if (position != end || digits == 0)
        throw AutomationError("type mismatch: the text is not a number");
    Number number;
    const char *first = ascii.data();
    const char *last = ascii.data() + ascii.size();
    if (!fraction) {
        const auto result = std::from_chars(first, last, number.integer);
        if (result.ec == std::errc() && result.ptr == last)
            return number;
    }
    number.isInteger = false;
    const auto result = std::from_chars(first, last, number.real);
    if (result.ptr != last || (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
        throw AutomationError("type mismatch: the text is not a number");
    if (result.ec == std::errc::result_out_of_range)
        throw AutomationError("overflow: the number is out of range");
    return number;
}

Number toNumber(const AutomationValue &value) {
    AutomationValue holder;
    const AutomationValue &plain = resolveDefault(value, holder);
    Number number;
    switch (plain.kind()) {
    case AutomationValue::Kind::Empty:
        return number;
    case AutomationValue::Kind::Null:
        throw AutomationError("invalid use of Null");
    case AutomationValue::Kind::Integer:
        number.integer = plain.asInteger();
        return number;
    case AutomationValue::Kind::Real:
        number.isInteger = false;
        number.real = plain.asReal();
        return number;
    case AutomationValue::Kind::Text:
        return parseDecimalText(plain.asText());
    case AutomationValue::Kind::Object:
        break;
    }
    throw AutomationError("type mismatch: the value is not a number");
}

std::int32_t checkedInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw AutomationError("overflow: the number does not fit a 32-bit integer");
    return static_cast<std::int32_t>(value);
}

// Reals round half to even, as the automation conversion to an integer does.
std::int32_t roundedInt32(double value) {
    if (!std::isfinite(value))
        throw AutomationError("overflow: the number does not fit a 32-bit integer");
    const double below = std::floor(value);
    const double part = value - below; // exact for every finite double
    double rounded = below;
    if (part > 0.5 || (part == 0.5 && std::fmod(below, 2.0) != 0.0))
        rounded = below + 1.0;
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        throw AutomationError("overflow: the number does not fit a 32-bit integer");
    return static_cast<std::int32_t>(rounded);
}

std::int32_t toInt32(const Number &number) {
    return number.isInteger ? checkedInt32(number.integer) : roundedInt32(number.real);
}

} // namespace

std::u16string valueToText(const AutomationValue &value) {
    AutomationValue holder;
    const AutomationValue &plain = resolveDefault(value, holder);
    if (&plain == &holder && holder.kind() == AutomationValue::Kind::Text)
        return std::move(holder).asText();
    switch (plain.kind()) {
    case AutomationValue::Kind::Empty:
        return {};
    case AutomationValue::Kind::Null:
        throw AutomationError("invalid use of Null");
    case AutomationValue::Kind::Integer:
        return integerText(plain.asInteger());
    case AutomationValue::Kind::Real:
        return realText(plain.asReal());
    case AutomationValue::Kind::Text:
        return plain.asText();
    case AutomationValue::Kind::Object:
        break;
    }
    throw AutomationError("type mismatch: the value cannot be converted to text");
}

std::u16string valueToText(AutomationValue &&value) {
    if (value.kind() == AutomationValue::Kind::Text)
        return std::move(value).asText();
    return valueToText(static_cast<const AutomationValue &>(value));
}

std::u16string countToText(const AutomationValue &value) {
    if (value.isNull())
        return {};
    return valueToText(value);
}

std::int32_t valueToInt32(const AutomationValue &value) {
    return toInt32(toNumber(value));
}

std::int32_t lastIndexOf(const AutomationValue &count) {
    Number number = toNumber(count);
    if (number.isInteger) {
        if (number.integer == std::numeric_limits<std::int64_t>::min())
            throw AutomationError("overflow: the number does not fit a 32-bit integer");
        number.integer -= 1;
    } else {
        number.real -= 1.0;
    }
    return toInt32(number);
}

} // namespace anchortrawler::automation
