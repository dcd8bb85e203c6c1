#include "companion/core/FrameAttribution.h"

#include "automation/AutomationObject.h"

#include <utility>

namespace anchortrawler::companion {

namespace {

using automation::AutomationObject;
using automation::AutomationValue;
using automation::memberNameEquals;

enum class Role { Document, LinkCollection, Link, FrameCollection, Frame };

using Trace = std::shared_ptr<FrameTrace>;

AutomationValue wrap(AutomationValue value, Role role, FramePath path, const Trace &trace);

// Passes every call to the real object and wraps what the walk goes on to use.
class TracedObject : public AutomationObject {
public:
    TracedObject(automation::ObjectRef inner, Role role, FramePath path, Trace trace)
        : m_inner(std::move(inner))
        , m_role(role)
        , m_path(std::move(path))
        , m_trace(std::move(trace)) {}

    AutomationValue invoke(std::u16string_view member,
                           const std::vector<AutomationValue> &arguments) override {
        if (m_role == Role::Frame && memberNameEquals(member, u"document")) {
            try {
                return wrap(m_inner->invoke(member, arguments), Role::Document, m_path, m_trace);
            } catch (...) {
                m_trace->refusedFrame = m_path;
                throw;
            }
        }
        AutomationValue result = m_inner->invoke(member, arguments);
        switch (m_role) {
        case Role::Document:
            if (memberNameEquals(member, u"links"))
                return wrap(std::move(result), Role::LinkCollection, m_path, m_trace);
            if (memberNameEquals(member, u"frames"))
                return wrap(std::move(result), Role::FrameCollection, m_path, m_trace);
            break;
        case Role::LinkCollection:
            if (memberNameEquals(member, u"item"))
                return wrap(std::move(result), Role::Link, m_path, m_trace);
            break;
        case Role::Link:
            if (memberNameEquals(member, u"href"))
                m_trace->links.push_back(m_path);
            break;
        case Role::FrameCollection:
            if (memberNameEquals(member, u"item") && arguments.size() == 1 &&
                arguments[0].kind() == AutomationValue::Kind::Integer) {
                FramePath child = m_path;
                child.push_back(static_cast<int>(arguments[0].asInteger()));
                return wrap(std::move(result), Role::Frame, std::move(child), m_trace);
            }
            break;
        case Role::Frame:
            break;
        }
        return result;
    }

    AutomationValue defaultValue() override {
        AutomationValue value = m_inner->defaultValue();
        if (m_role == Role::Link)
            m_trace->links.push_back(m_path);
        return value;
    }

private:
    automation::ObjectRef m_inner;
    Role m_role;
    FramePath m_path;
    Trace m_trace;
};

AutomationValue wrap(AutomationValue value, Role role, FramePath path, const Trace &trace) {
    if (value.kind() != AutomationValue::Kind::Object || !value.asObject())
        return value;
    return AutomationValue::object(
        std::make_shared<TracedObject>(value.asObject(), role, std::move(path), trace));
}

} // namespace

AutomationValue traceFrames(AutomationValue document, std::shared_ptr<FrameTrace> trace) {
    return wrap(std::move(document), Role::Document, {}, trace);
}

} // namespace anchortrawler::companion
