#pragma once

#include "automation/AutomationValue.h"

#include <cstdint>
#include <string>

namespace anchortrawler::automation {

// The conversion of an automation value to text: text unchanged, integers in decimal (minus sign
// when negative), empty gives "", Null throws AutomationError, an object gives its default value
// converted the same way.
std::u16string valueToText(const AutomationValue &value);
// The same, moving the text out of the value or of the default value it gave rather than copying it.
std::u16string valueToText(AutomationValue &&value);

// The same, except that Null gives the empty text (the button captions' rule for counts).
std::u16string countToText(const AutomationValue &value);

// Converts a value to a 32-bit signed integer as the collection loops need it ("Length" less one).
// Throws AutomationError for Null, for text that is no number and for values out of range.
std::int32_t valueToInt32(const AutomationValue &value);

// "Length" less one, as a 32-bit signed integer: the last index of a zero-based collection loop.
std::int32_t lastIndexOf(const AutomationValue &count);

} // namespace anchortrawler::automation
