#include "pagemodel/PageObjects.h"

#include "automation/AutomationError.h"
#include "text/Utf8Text.h"

#include <string>
#include <utility>

namespace anchortrawler::pagemodel {

namespace {

using automation::AutomationError;
using automation::AutomationObject;
using automation::AutomationValue;
using automation::memberNameEquals;
using automation::ObjectRef;
using Arguments = std::vector<AutomationValue>;

[[noreturn]] void throwUnknownMember(std::u16string_view member) {
    throw AutomationError("unknown name: \"" + text::toUtf8(member) + "\"");
}

[[noreturn]] void throwFailure(const ReadFailure &failure) {
    throw AutomationError(text::toUtf8(failure.message));
}

[[noreturn]] void throwNoDefaultValue() {
    throw AutomationError("the object has no default value");
}

void requireNoArguments(const Arguments &arguments) {
    if (!arguments.empty())
        throw AutomationError("invalid number of parameters");
}

std::size_t indexArgument(const Arguments &arguments, std::size_t size) {
    if (arguments.size() != 1)
        throw AutomationError("invalid number of parameters");
    if (arguments.front().kind() != AutomationValue::Kind::Integer)
        throw AutomationError("type mismatch: the index is not an integer");
    const std::int64_t index = arguments.front().asInteger();
    if (index < 0 || static_cast<std::uint64_t>(index) >= size)
        throw AutomationError("the index is out of range");
    return static_cast<std::size_t>(index);
}

class ElementObject : public AutomationObject {
public:
    explicit ElementObject(std::shared_ptr<const ElementRecord> element)
        : m_element(std::move(element)) {}

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        if (!memberNameEquals(member, u"tagName"))
            throwUnknownMember(member);
        requireNoArguments(arguments);
        return AutomationValue::text(m_element->tagName);
    }

    AutomationValue defaultValue() override { throwNoDefaultValue(); }

private:
    std::shared_ptr<const ElementRecord> m_element;
};

// One link of a record. A collection shows each link it gives in the same object once nothing else
// holds it any more (see CollectionObject::makeItem), so a walk over a big page does not make one a link.
class LinkObject : public AutomationObject {
public:
    LinkObject(std::shared_ptr<const PageRecord> record, const LinkRecord &link)
        : m_record(std::move(record))
        , m_link(&link) {}

    void show(const LinkRecord &link) { m_link = &link; }

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        if (!memberNameEquals(member, u"href"))
            throwUnknownMember(member);
        requireNoArguments(arguments);
        return AutomationValue::text(std::u16string(m_link->href));
    }

    AutomationValue defaultValue() override {
        return AutomationValue::text(
            std::u16string(m_link->defaultText ? *m_link->defaultText : m_link->href));
    }

private:
    std::shared_ptr<const PageRecord> m_record;
    const LinkRecord *m_link;
};

class FrameObject : public AutomationObject {
public:
    FrameObject(std::shared_ptr<const PageRecord> record, const FrameRecord &frame)
        : m_record(std::move(record))
        , m_frame(frame) {}

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        if (!memberNameEquals(member, u"Document"))
            throwUnknownMember(member);
        requireNoArguments(arguments);
        if (const auto *failure = std::get_if<ReadFailure>(&m_frame.document))
            throwFailure(*failure);
        if (const auto *document = std::get_if<std::unique_ptr<DocumentRecord>>(&m_frame.document))
            return AutomationValue::object(makeDocumentObject(m_record, **document));
        return AutomationValue::object(nullptr);
    }

    AutomationValue defaultValue() override { throwNoDefaultValue(); }

private:
    std::shared_ptr<const PageRecord> m_record;
    const FrameRecord &m_frame;
};

// The links or frames of one document: "length" always, "item" only when read in full.
template <typename Item> class CollectionObject : public AutomationObject {
public:
    CollectionObject(std::shared_ptr<const PageRecord> record, const CollectionRecord<Item> &collection)
        : m_record(std::move(record))
        , m_collection(collection) {}

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        if (memberNameEquals(member, u"length")) {
            requireNoArguments(arguments);
            if (const auto *items = std::get_if<std::vector<Item>>(&m_collection.content))
                return AutomationValue::integer(static_cast<std::int64_t>(items->size()));
            if (const auto *count = std::get_if<std::int64_t>(&m_collection.content))
                return AutomationValue::integer(*count);
            throwFailure(std::get<ReadFailure>(m_collection.content));
        }
        if (memberNameEquals(member, u"item")) {
            const auto *items = std::get_if<std::vector<Item>>(&m_collection.content);
            if (!items)
                throw AutomationError("the collection's items were not read");
            return makeItem((*items)[indexArgument(arguments, items->size())]);
        }
        throwUnknownMember(member);
    }

    AutomationValue defaultValue() override { throwNoDefaultValue(); }

private:
    // The link object given last is given again, showing this link, when no value holds it any more:
    // no one can tell it from a new one then. The page's objects live on one thread, so the count is
    // exact.
    AutomationValue makeItem(const LinkRecord &link) {
        if (m_lastLink && m_lastLink.use_count() == 1)
            m_lastLink->show(link);
        else
            m_lastLink = std::make_shared<LinkObject>(m_record, link);
        return AutomationValue::object(m_lastLink);
    }

    AutomationValue makeItem(const FrameRecord &frame) const {
        return AutomationValue::object(std::make_shared<FrameObject>(m_record, frame));
    }

    std::shared_ptr<const PageRecord> m_record;
    const CollectionRecord<Item> &m_collection;
    std::shared_ptr<LinkObject> m_lastLink;
};

class DocumentObject : public AutomationObject {
public:
    explicit DocumentObject(std::shared_ptr<const PageRecord> record, const DocumentRecord &document)
        : m_record(std::move(record))
        , m_document(document) {}

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        if (memberNameEquals(member, u"body")) {
            requireNoArguments(arguments);
            if (const auto *element = std::get_if<ElementRecord>(&m_document.body))
                return AutomationValue::object(
                    std::make_shared<ElementObject>(std::shared_ptr<const ElementRecord>(m_record, element)));
            if (const auto *failure = std::get_if<ReadFailure>(&m_document.body))
                throwFailure(*failure);
            return AutomationValue::object(nullptr);
        }
        if (memberNameEquals(member, u"links")) {
            requireNoArguments(arguments);
            return collection(m_document.links, m_links);
        }
        if (memberNameEquals(member, u"frames")) {
            requireNoArguments(arguments);
            return collection(m_document.frames, m_frames);
        }
        throwUnknownMember(member);
    }

    AutomationValue defaultValue() override { throwNoDefaultValue(); }

private:
    // A collection answers the same whatever it was asked before, so the document gives the same one
    // at every read.
    template <typename Item>
    AutomationValue collection(const CollectionRecord<Item> &records, ObjectRef &made) {
        if (const auto *failure = std::get_if<ReadFailure>(&records.content))
            throwFailure(*failure);
        if (!made)
            made = std::make_shared<CollectionObject<Item>>(m_record, records);
        return AutomationValue::object(made);
    }

    std::shared_ptr<const PageRecord> m_record;
    const DocumentRecord &m_document;
    ObjectRef m_links;
    ObjectRef m_frames;
};

// The source, and the document object of the record it gave last: a gathering run reads "Document"
// again for every link, and the record is the same one each time, so its document object need not
// be made again for each.
class SourceState {
public:
    explicit SourceState(PageRecordSource source)
        : m_source(std::move(source)) {}

    // The record's top document, or null when it holds none.
    ObjectRef fetchDocument() {
        if (!m_source)
            throw AutomationError("the page cannot be read");
        std::shared_ptr<const PageRecord> record = m_source();
        if (!record)
            throw AutomationError("the page cannot be read");
        if (record != m_record) {
            m_document = record->top ? makeDocumentObject(record, *record->top) : nullptr;
            m_record = std::move(record);
        }
        return m_document;
    }

private:
    PageRecordSource m_source;
    std::shared_ptr<const PageRecord> m_record;
    ObjectRef m_document;
};

using SharedState = std::shared_ptr<SourceState>;

// Asks for the record on its first call, not when created, and keeps what it got.
class TopDocumentObject : public AutomationObject {
public:
    explicit TopDocumentObject(SharedState state)
        : m_state(std::move(state)) {}

    // Made to ask again, as a new one would.
    void forget() {
        m_fetched = false;
        m_document.reset();
    }

    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        return document().invoke(member, arguments);
    }

    AutomationValue defaultValue() override { return document().defaultValue(); }

private:
    AutomationObject &document() {
        if (!m_fetched) {
            m_document = m_state->fetchDocument();
            m_fetched = true;
        }
        if (!m_document)
            throw AutomationError("late-bound call on a null reference");
        return *m_document;
    }

    SharedState m_state;
    bool m_fetched = false;
    ObjectRef m_document;
};

class BrowserObject : public AutomationObject {
public:
    explicit BrowserObject(SharedState state)
        : m_state(std::move(state)) {}

    // Every read gives a top document that asks the source again. The one given last is given again
    // when its value has gone, as the collections do with their links.
    AutomationValue invoke(std::u16string_view member, const Arguments &arguments) override {
        if (!memberNameEquals(member, u"Document"))
            throwUnknownMember(member);
        requireNoArguments(arguments);
        if (m_lastDocument && m_lastDocument.use_count() == 1)
            m_lastDocument->forget();
        else
            m_lastDocument = std::make_shared<TopDocumentObject>(m_state);
        return AutomationValue::object(m_lastDocument);
    }

    AutomationValue defaultValue() override { throwNoDefaultValue(); }

private:
    SharedState m_state;
    std::shared_ptr<TopDocumentObject> m_lastDocument;
};

} // namespace

ObjectRef makeBrowserObject(PageRecordSource source) {
    return std::make_shared<BrowserObject>(std::make_shared<SourceState>(std::move(source)));
}

ObjectRef makeTopDocument(PageRecordSource source) {
    return std::make_shared<TopDocumentObject>(std::make_shared<SourceState>(std::move(source)));
}

ObjectRef makeDocumentObject(std::shared_ptr<const PageRecord> record, const DocumentRecord &document) {
    return std::make_shared<DocumentObject>(std::move(record), document);
}

} // namespace anchortrawler::pagemodel
