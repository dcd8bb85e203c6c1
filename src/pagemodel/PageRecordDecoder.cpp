#include "pagemodel/PageRecordDecoder.h"

#include "pagemodel/JsonScanner.h"

#include <cstdint>
#include <string>
#include <utility>

namespace anchortrawler::pagemodel {

namespace {

// Counts are whole numbers a script can hold exactly.
constexpr std::int64_t kMaxCount = std::int64_t(1) << 53;

// The record's schema over the scanner: each value decoded straight into the record, strings
// copied once from the input.
class Decoder {
public:
    explicit Decoder(std::u16string_view text)
        : m_json(text, kMaxRecordNesting) {}

    PageRecord decode() {
        PageRecord page;
        bool haveVersion = false;
        bool haveTop = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"v") {
                once(haveVersion);
                if (m_json.readCount(kMaxCount) != 1)
                    m_json.fail("unsupported record version");
            } else if (*key == u"top") {
                once(haveTop);
                page.top = parseDocumentOrNull();
            } else {
                m_json.skipValue();
            }
        }
        if (!haveVersion || !haveTop)
            m_json.fail("the record lacks \"v\" or \"top\"");
        m_json.expectEnd();
        return page;
    }

private:
    void once(bool &seen) const {
        if (seen)
            m_json.fail("a member appears twice");
        seen = true;
    }

    ReadFailure parseFailure() { return ReadFailure{m_json.readString()}; }

    // {"tagName": string} or {"error": string}: exactly one of the two.
    std::variant<std::monostate, ElementRecord, ReadFailure> parseBody() {
        if (m_json.skipNull())
            return std::monostate{};
        std::variant<std::monostate, ElementRecord, ReadFailure> body;
        bool seen = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"tagName") {
                once(seen);
                body = ElementRecord{m_json.readString()};
            } else if (*key == u"error") {
                once(seen);
                body = parseFailure();
            } else {
                m_json.skipValue();
            }
        }
        if (!seen)
            m_json.fail("a body lacks \"tagName\" or \"error\"");
        return body;
    }

    // {"count": number} or {"error": string}, for a collection that was not read in full.
    template <typename Item> void parseCollectionSummary(CollectionRecord<Item> &collection) {
        bool seen = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"count") {
                once(seen);
                collection.content = m_json.readCount(kMaxCount);
            } else if (*key == u"error") {
                once(seen);
                collection.content = parseFailure();
            } else {
                m_json.skipValue();
            }
        }
        if (!seen)
            m_json.fail("a collection lacks \"count\" or \"error\"");
    }

    LinkRecord parseLink() {
        if (m_json.peek() == u'"')
            return LinkRecord{m_json.readString(), std::nullopt};
        LinkRecord link;
        bool haveHref = false;
        bool haveText = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"href") {
                once(haveHref);
                link.href = m_json.readString();
            } else if (*key == u"text") {
                once(haveText);
                link.defaultText = m_json.readString();
            } else {
                m_json.skipValue();
            }
        }
        if (!haveHref || !haveText)
            m_json.fail("a link lacks \"href\" or \"text\"");
        return link;
    }

    CollectionRecord<LinkRecord> parseLinks() {
        CollectionRecord<LinkRecord> links;
        if (m_json.peek() != u'[') {
            parseCollectionSummary(links);
            return links;
        }
        auto &items = links.content.template emplace<std::vector<LinkRecord>>();
        items.reserve(16);
        m_json.enterArray();
        while (m_json.nextItem())
            items.push_back(parseLink());
        return links;
    }

    FrameRecord parseFrame() {
        FrameRecord frame;
        bool seen = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"doc") {
                once(seen);
                if (auto document = parseDocumentOrNull())
                    frame.document = std::move(document);
                else
                    frame.document = std::monostate{};
            } else if (*key == u"error") {
                once(seen);
                frame.document = parseFailure();
            } else {
                m_json.skipValue();
            }
        }
        if (!seen)
            m_json.fail("a frame lacks \"doc\" or \"error\"");
        return frame;
    }

    CollectionRecord<FrameRecord> parseFrames() {
        CollectionRecord<FrameRecord> frames;
        if (m_json.peek() != u'[') {
            parseCollectionSummary(frames);
            return frames;
        }
        auto &items = frames.content.template emplace<std::vector<FrameRecord>>();
        m_json.enterArray();
        while (m_json.nextItem())
            items.push_back(parseFrame());
        return frames;
    }

    std::unique_ptr<DocumentRecord> parseDocumentOrNull() {
        if (m_json.skipNull())
            return nullptr;
        auto document = std::make_unique<DocumentRecord>();
        bool haveBody = false;
        bool haveLinks = false;
        bool haveFrames = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"body") {
                once(haveBody);
                document->body = parseBody();
            } else if (*key == u"links") {
                once(haveLinks);
                document->links = parseLinks();
            } else if (*key == u"frames") {
                once(haveFrames);
                document->frames = parseFrames();
            } else {
                m_json.skipValue();
            }
        }
        if (!haveBody || !haveLinks || !haveFrames)
            m_json.fail("a document lacks \"body\", \"links\" or \"frames\"");
        return document;
    }

    JsonScanner m_json;
};

} // namespace

PageRecord decodePageRecord(std::u16string_view json) {
    try {
        return Decoder(json).decode();
    } catch (const JsonScanError &error) {
        throw PageRecordError("malformed page record " + std::string(error.what()));
    }
}

} // namespace anchortrawler::pagemodel
