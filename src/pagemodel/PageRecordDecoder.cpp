#include "pagemodel/PageRecordDecoder.h"

#include "pagemodel/JsonScanner.h"

#include <cstdint>
#include <string>
#include <utility>

namespace anchortrawler::pagemodel {

namespace {

// Counts are whole numbers a script can hold exactly.
constexpr std::int64_t kMaxCount = std::int64_t(1) << 53;

// A link's item is rarely shorter than this in the reply: reserving the first document's links
// (the top's) from the text left spares a big page's array its growth copies, and a page of shorter
// links grows a few times more. The frames' documents come later and grow as they go, so that many
// frames do not each reserve from the text behind them.
constexpr std::size_t kReserveUnitsPerLink = 32;

// The record's schema over the scanner: each value decoded straight into the record, the links'
// texts left where they lie in the input (kept by the record), other strings copied once.
class Decoder {
public:
    // Holds the record by reference, because linkText() adds to its decodedTexts while documents
    // are still being built.
    Decoder(std::u16string_view text, PageRecord &page)
        : m_json(text, kMaxRecordNesting)
        , m_page(page) {}

    void decode() {
        PageRecord &page = m_page;
        bool haveVersion = false;
        bool haveTop = false;
        m_json.enterObject();
        // The name is a view that lasts only until another name is read, and a nested object reads
        // names too. It must therefore be compared before its value is parsed and not used
        // afterwards.
        while (const auto key = m_json.nextMember()) {
            if (*key == u"v") {
                once(haveVersion);
                if (m_json.readCount(kMaxCount) != 1)
                    m_json.fail("unsupported record version");
            } else if (*key == u"top") {
                // Set before the value is read, so "top": null counts as present and passes the
                // check below, while a record without the member fails.
                once(haveTop);
                page.top = parseDocumentOrNull();
            } else {
                // Ignored values must still be valid JSON, but an ignored name may repeat, as
                // once() is not asked about it.
                m_json.skipValue();
            }
        }
        if (!haveVersion || !haveTop)
            m_json.fail("the record lacks \"v\" or \"top\"");
        m_json.expectEnd();
    }

private:
    // Called before the value is read, so a repeated member is refused before it can overwrite the
    // first one.
    void once(bool &seen) const {
        if (seen)
            m_json.fail("a member appears twice");
        seen = true;
    }

    ReadFailure parseFailure() { return ReadFailure{m_json.readString()}; }

    std::u16string_view linkText() {
        std::u16string_view view;
        if (m_json.readPlainString(view, m_decoded))
            return view;
        // The view returned points into the new deque element. Appending to a deque leaves its
        // existing elements in place, so earlier views stay valid; a vector would move its strings
        // as it grew, and short ones keep their characters inside the string object itself.
        return m_page.decodedTexts.emplace_back(std::move(m_decoded));
    }

    // {"tagName": string} or {"error": string}: exactly one of the two.
    std::variant<std::monostate, ElementRecord, ReadFailure> parseBody() {
        if (m_json.skipNull())
            return std::monostate{};
        std::variant<std::monostate, ElementRecord, ReadFailure> body;
        // One flag serves both names, so {"tagName": "BODY", "error": "x"} is refused just as a
        // repeated "tagName" is.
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
                // Zero is a valid count and leaves the variant holding a number, which is distinct
                // from an empty array read in full.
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
        // A bare string is the href alone, and the absent default text tells readers to use the
        // href. The object form must give both texts, even if they are equal.
        if (m_json.peek() == u'"')
            return LinkRecord{linkText(), std::nullopt};
        LinkRecord link;
        bool haveHref = false;
        bool haveText = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"href") {
                once(haveHref);
                link.href = linkText();
            } else if (*key == u"text") {
                once(haveText);
                link.defaultText = linkText();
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
        // The flag is shared by the whole decode, so only the first links array reached reserves.
        // With 64,000 code units left, it makes room for 2,000 links; this is a guess at capacity,
        // not a limit.
        if (!m_reserved) {
            m_reserved = true;
            items.reserve(m_json.remaining() / kReserveUnitsPerLink);
        }
        m_json.enterArray();
        while (m_json.nextItem())
            items.push_back(parseLink());
        return links;
    }

    std::optional<std::u16string_view> optionalText() {
        if (m_json.skipNull())
            return std::nullopt;
        return linkText();
    }

    // {"tag", "attribute", "descriptor", "alt", "shadow"}: what a media address is.
    LinkDetailsRecord parseMediaDetails() {
        LinkDetailsRecord details;
        bool haveTag = false;
        bool haveAttribute = false;
        bool haveShadow = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"tag") {
                once(haveTag);
                details.tag = linkText();
            } else if (*key == u"attribute") {
                once(haveAttribute);
                details.attribute = linkText();
            } else if (*key == u"descriptor") {
                details.descriptor = optionalText();
            } else if (*key == u"alt") {
                details.alt = optionalText();
            } else if (*key == u"shadow") {
                once(haveShadow);
                details.inShadowTree = m_json.readBoolean();
            } else {
                m_json.skipValue();
            }
        }
        if (!haveTag || !haveAttribute || !haveShadow || details.attribute.empty())
            m_json.fail("a media address lacks \"tag\", \"attribute\" or \"shadow\"");
        return details;
    }

    // [text, tag, rel, title, download | null, shadow]
    LinkDetailsRecord parseLinkDetails() {
        if (m_json.peek() == u'{')
            return parseMediaDetails();
        LinkDetailsRecord details;
        m_json.enterArray();
        std::u16string_view *texts[] = {&details.text, &details.tag, &details.rel, &details.title};
        for (std::u16string_view *text : texts) {
            if (!m_json.nextItem())
                m_json.fail("a link's details are cut short");
            *text = linkText();
        }
        if (!m_json.nextItem())
            m_json.fail("a link's details are cut short");
        if (!m_json.skipNull())
            details.download = linkText();
        if (!m_json.nextItem())
            m_json.fail("a link's details are cut short");
        details.inShadowTree = m_json.readBoolean();
        if (m_json.nextItem())
            m_json.fail("a link's details run on");
        return details;
    }

    std::vector<LinkDetailsRecord> parseDetails() {
        std::vector<LinkDetailsRecord> details;
        m_json.enterArray();
        while (m_json.nextItem())
            details.push_back(parseLinkDetails());
        return details;
    }

    FrameRecord parseFrame() {
        FrameRecord frame;
        bool seen = false;
        m_json.enterObject();
        while (const auto key = m_json.nextMember()) {
            if (*key == u"doc") {
                once(seen);
                // Recursion is bounded by the scanner's nesting limit. Each frame level costs
                // three: the frames array, the frame object and its document. The top document is
                // at depth 2, so a document in one of its frames is at depth 5.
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
        bool haveDetails = false;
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
            } else if (*key == u"details") {
                once(haveDetails);
                document->details = parseDetails();
            } else {
                m_json.skipValue();
            }
        }
        if (!haveBody || !haveLinks || !haveFrames)
            m_json.fail("a document lacks \"body\", \"links\" or \"frames\"");
        // Checked only now because "details" may come before "links". Details need links read in
        // full: even an empty details array is refused beside {"count": 0}.
        if (haveDetails) {
            const auto *links = std::get_if<std::vector<LinkRecord>>(&document->links.content);
            if (!links || links->size() != document->details.size())
                m_json.fail("a document's details are not one for each link");
        }
        return document;
    }

    JsonScanner m_json;
    PageRecord &m_page;
    // Scratch space for texts with escapes; linkText() moves its content into the record.
    std::u16string m_decoded;
    bool m_reserved = false;
};

} // namespace

// The record's views point into `json`, so `owner` must keep that text alive and unmoved for as
// long as the record exists. Returning the record keeps the views valid, as moving a deque does
// not relocate its strings.
PageRecord decodePageRecord(std::u16string_view json, std::shared_ptr<const void> owner) {
    PageRecord page;
    page.replyText = std::move(owner);
    try {
        Decoder(json, page).decode();
    } catch (const JsonScanError &error) {
        // Callers see scanner refusals as PageRecordError; other exceptions, such as a failed
        // allocation, pass through unchanged.
        throw PageRecordError("malformed page record " + std::string(error.what()));
    }
    return page;
}

PageRecord decodePageRecord(std::u16string_view json) {
    auto copy = std::make_shared<const std::u16string>(json);
    // Taken before the call, because arguments have no fixed order of evaluation and `copy` could
    // already be moved from when dereferenced there. Moving the pointer leaves the string where it
    // is, so the view stays valid.
    const std::u16string_view text(*copy);
    return decodePageRecord(text, std::move(copy));
}

} // namespace anchortrawler::pagemodel
