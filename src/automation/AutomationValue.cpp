#include "automation/AutomationValue.h"

#include "automation/AutomationError.h"
#include "automation/AutomationObject.h"

#include <utility>

namespace anchortrawler::automation {

AutomationValue AutomationValue::null() {
    return AutomationValue(std::in_place_type<NullTag>, NullTag{});
}

AutomationValue AutomationValue::integer(std::int64_t value) {
    return AutomationValue(std::in_place_type<std::int64_t>, std::move(value));
}

AutomationValue AutomationValue::real(double value) {
    return AutomationValue(std::in_place_type<double>, std::move(value));
}

AutomationValue AutomationValue::text(std::u16string value) {
    return AutomationValue(std::in_place_type<std::u16string>, std::move(value));
}

AutomationValue AutomationValue::object(ObjectRef value) {
    return AutomationValue(std::in_place_type<ObjectRef>, std::move(value));
}

AutomationValue::Kind AutomationValue::kind() const {
    switch (m_storage.index()) {
    case 0:
        return Kind::Empty;
    case 1:
        return Kind::Null;
    case 2:
        return Kind::Integer;
    case 3:
        return Kind::Real;
    case 4:
        return Kind::Text;
    default:
        return Kind::Object;
    }
}

std::int64_t AutomationValue::asInteger() const {
    if (const auto *value = std::get_if<std::int64_t>(&m_storage))
        return *value;
    throw AutomationError("type mismatch: the value is not an integer");
}

double AutomationValue::asReal() const {
    if (const auto *value = std::get_if<double>(&m_storage))
        return *value;
    throw AutomationError("type mismatch: the value is not a real number");
}

const std::u16string &AutomationValue::asText() const & {
    if (const auto *value = std::get_if<std::u16string>(&m_storage))
        return *value;
    throw AutomationError("type mismatch: the value is not a text");
}

std::u16string AutomationValue::asText() && {
    if (auto *value = std::get_if<std::u16string>(&m_storage))
        return std::move(*value);
    throw AutomationError("type mismatch: the value is not a text");
}

const ObjectRef &AutomationValue::asObject() const {
    if (const auto *value = std::get_if<ObjectRef>(&m_storage))
        return *value;
    throw AutomationError("type mismatch: the value is not an object");
}

AutomationValue AutomationValue::get(std::u16string_view member) const {
    return call(member, {});
}

AutomationValue AutomationValue::call(std::u16string_view member,
                                      const std::vector<AutomationValue> &arguments) const {
    const auto *object = std::get_if<ObjectRef>(&m_storage);
    if (!object)
        throw AutomationError("late-bound call on a value that holds no object");
    if (!*object)
        throw AutomationError("late-bound call on a null reference");
    // Keep the object alive for the call even if the callee drops the last other reference.
    const ObjectRef target = *object;
    return target->invoke(member, arguments);
}

} // namespace anchortrawler::automation
