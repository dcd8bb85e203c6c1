#include "FakeDocumentModel.h"

#include "automation/AutomationError.h"

namespace anchortrawler::harvesting::testing {

using automation::AutomationError;
using automation::memberNameEquals;

namespace {

std::string ascii(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text)
        out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return out;
}

std::string describe(const AutomationValue &value) {
    switch (value.kind()) {
    case AutomationValue::Kind::Integer:
        return std::to_string(value.asInteger());
    case AutomationValue::Kind::Text:
        return '"' + ascii(value.asText()) + '"';
    case AutomationValue::Kind::Empty:
        return "empty";
    case AutomationValue::Kind::Null:
        return "null";
    case AutomationValue::Kind::Real:
        return std::to_string(value.asReal());
    case AutomationValue::Kind::Object:
        return "object";
    }
    return "?";
}

} // namespace

FakeObject::FakeObject(std::string label, std::shared_ptr<CallLog> log)
    : m_label(std::move(label))
    , m_log(std::move(log)) {}

FakeObject &FakeObject::set(std::u16string name, Handler handler) {
    for (auto &member : m_members) {
        if (memberNameEquals(member.first, name)) {
            member.second = std::move(handler);
            return *this;
        }
    }
    m_members.emplace_back(std::move(name), std::move(handler));
    return *this;
}

FakeObject &FakeObject::set(std::u16string name, AutomationValue value) {
    return set(std::move(name), [value](const Arguments &arguments) {
        if (!arguments.empty())
            throw AutomationError("invalid number of parameters");
        return value;
    });
}

FakeObject &FakeObject::fail(std::u16string name, std::string message) {
    return set(std::move(name),
               [message](const Arguments &) -> AutomationValue { throw AutomationError(message); });
}

FakeObject &FakeObject::setDefault(AutomationValue value) {
    m_hasDefault = true;
    m_default = std::move(value);
    return *this;
}

AutomationValue FakeObject::invoke(std::u16string_view member, const Arguments &arguments) {
    std::string entry = m_label + '.' + ascii(member);
    if (!arguments.empty()) {
        entry += '(';
        for (std::size_t i = 0; i < arguments.size(); ++i)
            entry += (i ? "," : "") + describe(arguments[i]);
        entry += ')';
    }
    m_log->push_back(entry);
    for (const auto &candidate : m_members) {
        if (memberNameEquals(candidate.first, member))
            return candidate.second(arguments);
    }
    throw AutomationError("unknown name: " + ascii(member));
}

AutomationValue FakeObject::defaultValue() {
    m_log->push_back(m_label + '=');
    if (!m_hasDefault)
        throw AutomationError("no default value");
    return m_default;
}

FakeDocumentModel::FakeDocumentModel()
    : m_log(std::make_shared<CallLog>()) {}

std::shared_ptr<FakeObject> FakeDocumentModel::object(std::string label) {
    return std::make_shared<FakeObject>(std::move(label), m_log);
}

AutomationValue FakeDocumentModel::link(std::string label, AutomationValue href) {
    auto element = object(std::move(label));
    element->set(u"href", href).setDefault(href);
    return AutomationValue::object(element);
}

AutomationValue FakeDocumentModel::link(std::string label, std::u16string href) {
    return link(std::move(label), AutomationValue::text(std::move(href)));
}

std::shared_ptr<FakeObject> FakeDocumentModel::collection(std::string label,
                                                          std::vector<AutomationValue> items) {
    auto collection = object(std::move(label));
    collection->set(u"length", AutomationValue::integer(static_cast<std::int64_t>(items.size())));
    collection->set(u"item", [items](const Arguments &arguments) {
        if (arguments.size() != 1 || arguments[0].kind() != AutomationValue::Kind::Integer)
            throw AutomationError("invalid parameters");
        const std::int64_t index = arguments[0].asInteger();
        if (index < 0 || index >= static_cast<std::int64_t>(items.size()))
            throw AutomationError("index out of range");
        return items[static_cast<std::size_t>(index)];
    });
    return collection;
}

AutomationValue FakeDocumentModel::refusedFrame(std::string label, std::string message) {
    auto frame = object(std::move(label));
    frame->fail(u"Document", std::move(message));
    return AutomationValue::object(frame);
}

FakeDocument FakeDocumentModel::document(std::string label) {
    return FakeDocument(*this, std::move(label));
}

AutomationValue FakeDocumentModel::browser(AutomationValue document) {
    auto browser = object("browser");
    browser->set(u"Document", std::move(document));
    return AutomationValue::object(browser);
}

FakeDocument::FakeDocument(FakeDocumentModel &model, std::string label)
    : m_model(model)
    , m_label(std::move(label))
    , m_object(model.object(m_label)) {
    tagName(AutomationValue::text(u"BODY"));
    links({});
    frames({});
}

FakeDocument &FakeDocument::tagName(AutomationValue tagName) {
    auto element = m_model.object(m_label + "-body");
    element->set(u"tagName", std::move(tagName));
    return body(AutomationValue::object(element));
}

FakeDocument &FakeDocument::body(AutomationValue body) {
    m_object->set(u"body", std::move(body));
    return *this;
}

FakeDocument &FakeDocument::failBody(std::string message) {
    m_object->fail(u"body", std::move(message));
    return *this;
}

FakeDocument &FakeDocument::links(std::vector<AutomationValue> items) {
    m_links = m_model.collection(m_label + "-links", std::move(items));
    m_object->set(u"links", AutomationValue::object(m_links));
    return *this;
}

FakeDocument &FakeDocument::linkCount(AutomationValue count) {
    m_links->set(u"length", std::move(count));
    return *this;
}

FakeDocument &FakeDocument::failLinks(std::string message) {
    m_object->fail(u"links", std::move(message));
    return *this;
}

FakeDocument &FakeDocument::frames(std::vector<AutomationValue> documents) {
    std::vector<AutomationValue> items;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        auto frame = m_model.object(m_label + "-frame" + std::to_string(i));
        frame->set(u"Document", documents[i]);
        items.push_back(AutomationValue::object(frame));
    }
    return frameItems(std::move(items));
}

FakeDocument &FakeDocument::frameItems(std::vector<AutomationValue> frames) {
    m_frames = m_model.collection(m_label + "-frames", std::move(frames));
    m_object->set(u"frames", AutomationValue::object(m_frames));
    return *this;
}

FakeDocument &FakeDocument::frameCount(AutomationValue count) {
    m_frames->set(u"length", std::move(count));
    return *this;
}

FakeDocument &FakeDocument::failFrames(std::string message) {
    m_object->fail(u"frames", std::move(message));
    return *this;
}

} // namespace anchortrawler::harvesting::testing
