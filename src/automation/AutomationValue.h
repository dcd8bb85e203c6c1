#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace anchortrawler::automation {

class AutomationObject;
using ObjectRef = std::shared_ptr<AutomationObject>;

// The value of every late-bound call into the browser and its document model. It is empty (holds
// nothing), Null, a number, a UTF-16 text, or an object reference that may be null. An object value
// holds its own reference, so the object lives at least as long as the value.
class AutomationValue {
public:
    enum class Kind { Empty, Null, Integer, Real, Text, Object };

    AutomationValue() = default; // empty
    static AutomationValue null();
    static AutomationValue integer(std::int64_t value);
    static AutomationValue real(double value);
    static AutomationValue text(std::u16string value);
    static AutomationValue object(ObjectRef value); // a null reference is allowed

    Kind kind() const;
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNull() const { return kind() == Kind::Null; }

    // Accessors for the held alternative; each throws AutomationError for any other kind.
    std::int64_t asInteger() const;
    double asReal() const;
    const std::u16string &asText() const &;
    std::u16string asText() &&; // the text moved out
    const ObjectRef &asObject() const;

    // Late-bound access: the member is looked up on the held object without regard to letter case.
    // Throws AutomationError when the value holds no object, holds a null reference, or the object
    // lacks the member or the call fails.
    AutomationValue get(std::u16string_view member) const;
    AutomationValue call(std::u16string_view member, const std::vector<AutomationValue> &arguments) const;

private:
    struct NullTag {
        bool operator==(const NullTag &) const { return true; }
    };
    using Storage = std::variant<std::monostate, NullTag, std::int64_t, double, std::u16string, ObjectRef>;
    // Built in place: a gathering run makes several values a link.
    template <typename Alternative>
    AutomationValue(std::in_place_type_t<Alternative> alternative, Alternative &&value)
        : m_storage(alternative, std::move(value)) {}
    Storage m_storage;
};

} // namespace anchortrawler::automation
