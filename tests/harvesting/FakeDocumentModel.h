#pragma once

#include "automation/AutomationObject.h"
#include "automation/AutomationValue.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace anchortrawler::harvesting::testing {

using automation::AutomationValue;
using Arguments = std::vector<AutomationValue>;
using Handler = std::function<AutomationValue(const Arguments &)>;

// Every late-bound call made on the fake objects, in order: "label.Member" with the name exactly as
// the caller spelled it, "label.Member(3)" with arguments, "label=" for a default-value read.
using CallLog = std::vector<std::string>;

// A late-bound object whose members are given by the test. Names resolve without regard to case,
// as the real document model does, so the log shows the caller's own spelling.
class FakeObject : public automation::AutomationObject {
public:
    FakeObject(std::string label, std::shared_ptr<CallLog> log);

    FakeObject &set(std::u16string name, Handler handler);
    FakeObject &set(std::u16string name, AutomationValue value); // a property without arguments
    FakeObject &fail(std::u16string name, std::string message);
    FakeObject &setDefault(AutomationValue value);

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override;
    AutomationValue defaultValue() override;

private:
    std::string m_label;
    std::shared_ptr<CallLog> m_log;
    std::vector<std::pair<std::u16string, Handler>> m_members;
    bool m_hasDefault = false;
    AutomationValue m_default;
};

class FakeDocumentModel;

// A fake document: by default a "BODY" body, no links and no frames.
class FakeDocument {
public:
    FakeDocument(FakeDocumentModel &model, std::string label);

    FakeDocument &tagName(AutomationValue tagName);
    FakeDocument &body(AutomationValue body);
    FakeDocument &failBody(std::string message);
    // The link collection's items ("Item"/"item" returns them as they are) and its "Length".
    FakeDocument &links(std::vector<AutomationValue> items);
    FakeDocument &linkCount(AutomationValue count);
    FakeDocument &failLinks(std::string message);
    // Frames whose "Document" gives these values, in order.
    FakeDocument &frames(std::vector<AutomationValue> documents);
    // Frame objects as they are (for frames whose document cannot be read).
    FakeDocument &frameItems(std::vector<AutomationValue> frames);
    FakeDocument &frameCount(AutomationValue count);
    FakeDocument &failFrames(std::string message);

    AutomationValue value() const { return AutomationValue::object(m_object); }
    FakeObject &object() { return *m_object; }
    operator AutomationValue() const { return value(); }

private:
    FakeDocumentModel &m_model;
    std::string m_label;
    std::shared_ptr<FakeObject> m_object;
    std::shared_ptr<FakeObject> m_links;
    std::shared_ptr<FakeObject> m_frames;
};

class FakeDocumentModel {
public:
    FakeDocumentModel();

    std::shared_ptr<FakeObject> object(std::string label);
    // A link element: "href" and its default value are `href`.
    AutomationValue link(std::string label, AutomationValue href);
    AutomationValue link(std::string label, std::u16string href);
    // A collection: "Length"/"length" gives `count`, "Item"/"item" the items with a range check.
    std::shared_ptr<FakeObject> collection(std::string label, std::vector<AutomationValue> items);
    // A frame whose "Document" read is refused.
    AutomationValue refusedFrame(std::string label, std::string message);
    FakeDocument document(std::string label);
    // The browser's automation object: "Document" gives `document`.
    AutomationValue browser(AutomationValue document);

    const CallLog &calls() const { return *m_log; }
    void clearCalls() { m_log->clear(); }

private:
    std::shared_ptr<CallLog> m_log;
};

} // namespace anchortrawler::harvesting::testing
