#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace anchortrawler::pagemodel {

// What one request reads from the page's renderer, decoded. The renderer reads everything that a
// handler run will ask for in one go, so page scripts cannot run between the calls of one run.
//
// Wire format (one JSON text, produced by the page-reading script in the browser bridge):
//   page   := {"v":1,"top": doc | null}                   null: the browser holds no document
//   doc    := {"body": body, "links": links, "frames": frames}
//           | {"body": body, "links": [link, ...], "details": [details, ...], "frames": frames}
//   body   := null                                        document.body is null
//           | {"tagName": string}
//           | {"error": string}                           reading it failed
//   links  := [link, ...]                                 a full read, in collection order
//           | {"count": number}                           a counts-only read
//           | {"error": string}
//   link   := string                                      the href; its default value is the same text
//           | {"href": string, "text": string}            the default value differs from the href
//   details := [text, tag, rel, title, download | null, shadow]   one per link, in the links' order;
//                                                         strings but `shadow`, a boolean
//            | {"tag": string, "attribute": string, "descriptor": string | null, "alt": string | null,
//               "shadow": boolean}                        a media address among the links
//   frames := [frame, ...] | {"count": number} | {"error": string}
//   frame  := {"doc": doc | null} | {"error": string}     error: the frame's document is refused
// Unknown members are ignored; anything else malformed makes the whole record undecodable.

struct ReadFailure {
    std::u16string message;
};

struct ElementRecord {
    std::u16string tagName;
};

// Its texts are views into its PageRecord's texts, valid as long as the record.
struct LinkRecord {
    std::u16string_view href;
    std::optional<std::u16string_view> defaultText; // absent: the default value is the href
};

// What a read gives of a link when asked for its details (the window's reads never ask): views like
// the link's own.
struct LinkDetailsRecord {
    std::u16string_view text; // as a person reads it, white space collapsed
    std::u16string_view tag;  // "a" or "area", or a media element's
    std::u16string_view rel;
    std::u16string_view title;
    std::optional<std::u16string_view> download; // absent: no download attribute
    bool inShadowTree = false;
    // A media address: the attribute it came from (empty for a link), its srcset descriptor and its
    // element's alt text, each absent when it has none.
    std::u16string_view attribute;
    std::optional<std::u16string_view> descriptor;
    std::optional<std::u16string_view> alt;
};

struct DocumentRecord;

struct FrameRecord {
    // monostate: the frame's document is a null reference.
    std::variant<std::monostate, std::unique_ptr<DocumentRecord>, ReadFailure> document;
};

// A collection is either read in full, known by its count only, or failed to read.
template <typename Item> struct CollectionRecord {
    std::variant<std::vector<Item>, std::int64_t, ReadFailure> content;
};

struct DocumentRecord {
    std::variant<std::monostate, ElementRecord, ReadFailure> body; // monostate: body is null
    CollectionRecord<LinkRecord> links;
    // Empty unless the read asked for them; then one for each link, in the same order.
    std::vector<LinkDetailsRecord> details;
    CollectionRecord<FrameRecord> frames;
};

struct PageRecord {
    std::unique_ptr<DocumentRecord> top; // null: the browser holds no document
    // What the links' texts lie in: a page's links are most of its reply, so they are not copied out
    // of it one by one but kept where they were written, in the reply's text, which the record holds
    // (type-erased: the core knows nothing of the string class the reply came in); the few links
    // written with escapes are kept decoded, each in a string of its own that never moves.
    std::shared_ptr<const void> replyText;
    std::deque<std::u16string> decodedTexts;
};

} // namespace anchortrawler::pagemodel
