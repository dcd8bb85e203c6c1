#pragma once

#include "automation/AutomationValue.h"

#include <string_view>
#include <vector>

namespace anchortrawler::automation {

// An object reached by late binding. Member names are resolved without regard to letter case
// (see memberNameEquals); arguments are positional. A member without arguments may be a method or
// a property read, whichever the object offers. Every failure throws AutomationError.
class AutomationObject {
public:
    virtual ~AutomationObject() = default;

    virtual AutomationValue invoke(std::u16string_view member,
                                   const std::vector<AutomationValue> &arguments) = 0;

    // The object's default value, used when the object is converted to text (a link gives its
    // address). Objects without one throw AutomationError.
    virtual AutomationValue defaultValue() = 0;
};

// ASCII case-insensitive comparison of member names, as late-bound name lookup does it.
bool memberNameEquals(std::u16string_view a, std::u16string_view b);

} // namespace anchortrawler::automation
