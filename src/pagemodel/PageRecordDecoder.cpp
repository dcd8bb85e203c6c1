#include "pagemodel/PageRecordDecoder.h"

#include <cstdint>
#include <string>
#include <utility>

namespace anchortrawler::pagemodel {

namespace {

// Counts are whole numbers a script can hold exactly.
constexpr std::int64_t kMaxCount = std::int64_t(1) << 53;

// A strict JSON reader that decodes straight into the record: no intermediate tree, and strings
// are copied once from the input view.
class Decoder {
public:
    explicit Decoder(std::u16string_view text)
        : m_text(text) {}

    PageRecord decode() {
        PageRecord page;
        bool haveVersion = false;
        bool haveTop = false;
        skipSpace();
        parseObject([&](std::u16string_view key) {
            if (key == u"v") {
                once(haveVersion);
                if (parseCount() != 1)
                    fail("unsupported record version");
            } else if (key == u"top") {
                once(haveTop);
                page.top = parseDocumentOrNull();
            } else {
                skipValue();
            }
        });
        if (!haveVersion || !haveTop)
            fail("the record lacks \"v\" or \"top\"");
        skipSpace();
        if (m_pos != m_text.size())
            fail("text after the record");
        return page;
    }

private:
    [[noreturn]] void fail(const char *what) const {
        throw PageRecordError("malformed page record at offset " + std::to_string(m_pos) + ": " + what);
    }

    void once(bool &seen) const {
        if (seen)
            fail("a member appears twice");
        seen = true;
    }

    void skipSpace() {
        while (m_pos < m_text.size()) {
            const char16_t unit = m_text[m_pos];
            if (unit != u' ' && unit != u'\t' && unit != u'\n' && unit != u'\r')
                return;
            ++m_pos;
        }
    }

    // The next significant code unit, without consuming it.
    char16_t peek() {
        skipSpace();
        if (m_pos >= m_text.size())
            fail("unexpected end of the record");
        return m_text[m_pos];
    }

    void expect(char16_t unit) {
        if (peek() != unit)
            fail("unexpected character");
        ++m_pos;
    }

    void enter() {
        if (++m_depth > kMaxRecordNesting)
            fail("nesting too deep");
    }

    void leave() { --m_depth; }

    template <typename OnMember> void parseObject(OnMember &&onMember) {
        expect(u'{');
        enter();
        if (peek() == u'}') {
            ++m_pos;
            leave();
            return;
        }
        for (;;) {
            const std::u16string_view key = parseKey();
            expect(u':');
            onMember(key);
            const char16_t next = peek();
            ++m_pos;
            if (next == u'}')
                break;
            if (next != u',')
                fail("expected ',' or '}'");
        }
        leave();
    }

    template <typename OnItem> void parseArray(OnItem &&onItem) {
        expect(u'[');
        enter();
        if (peek() == u']') {
            ++m_pos;
            leave();
            return;
        }
        for (;;) {
            onItem();
            const char16_t next = peek();
            ++m_pos;
            if (next == u']')
                break;
            if (next != u',')
                fail("expected ',' or ']'");
        }
        leave();
    }

    static int hexValue(char16_t unit) {
        if (unit >= u'0' && unit <= u'9')
            return unit - u'0';
        if (unit >= u'a' && unit <= u'f')
            return unit - u'a' + 10;
        if (unit >= u'A' && unit <= u'F')
            return unit - u'A' + 10;
        return -1;
    }

    // At the backslash; appends the escaped code unit exactly, lone surrogates and NUL included.
    void parseEscape(std::u16string &out) {
        ++m_pos;
        if (m_pos >= m_text.size())
            fail("unterminated string");
        const char16_t unit = m_text[m_pos++];
        switch (unit) {
        case u'"':
        case u'\\':
        case u'/':
            out.push_back(unit);
            return;
        case u'b':
            out.push_back(u'\b');
            return;
        case u'f':
            out.push_back(u'\f');
            return;
        case u'n':
            out.push_back(u'\n');
            return;
        case u'r':
            out.push_back(u'\r');
            return;
        case u't':
            out.push_back(u'\t');
            return;
        case u'u': {
            if (m_text.size() - m_pos < 4)
                fail("unterminated \\u escape");
            unsigned value = 0;
            for (int i = 0; i < 4; ++i) {
                const int digit = hexValue(m_text[m_pos++]);
                if (digit < 0)
                    fail("bad \\u escape");
                value = value * 16 + static_cast<unsigned>(digit);
            }
            out.push_back(static_cast<char16_t>(value));
            return;
        }
        default:
            --m_pos;
            fail("bad escape");
        }
    }

    std::u16string parseString() {
        expect(u'"');
        std::u16string out;
        std::size_t runStart = m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                fail("unterminated string");
            const char16_t unit = m_text[m_pos];
            if (unit == u'"') {
                out.append(m_text.substr(runStart, m_pos - runStart));
                ++m_pos;
                return out;
            }
            if (unit == u'\\') {
                out.append(m_text.substr(runStart, m_pos - runStart));
                parseEscape(out);
                runStart = m_pos;
                continue;
            }
            if (unit < 0x20)
                fail("control character in a string");
            ++m_pos;
        }
    }

    // A member name: a view into the input when it has no escapes, else into a reused buffer.
    // The view is only valid until the next key is read.
    std::u16string_view parseKey() {
        if (peek() != u'"')
            fail("expected a member name");
        const std::size_t start = m_pos + 1;
        for (std::size_t i = start; i < m_text.size(); ++i) {
            const char16_t unit = m_text[i];
            if (unit == u'"') {
                m_pos = i + 1;
                return m_text.substr(start, i - start);
            }
            if (unit == u'\\' || unit < 0x20)
                break;
        }
        m_keyBuffer = parseString();
        return m_keyBuffer;
    }

    void expectLiteral(std::u16string_view literal) {
        if (m_text.substr(m_pos, literal.size()) != literal)
            fail("unknown literal");
        m_pos += literal.size();
    }

    bool consumeNull() {
        if (peek() != u'n')
            return false;
        expectLiteral(u"null");
        return true;
    }

    static bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

    bool digitAt(std::size_t position) const { return position < m_text.size() && isDigit(m_text[position]); }

    void skipDigits() {
        while (digitAt(m_pos))
            ++m_pos;
    }

    // Any JSON number, checked against the grammar and skipped.
    void skipNumber() {
        if (m_text[m_pos] == u'-')
            ++m_pos;
        if (!digitAt(m_pos))
            fail("bad number");
        if (m_text[m_pos] == u'0')
            ++m_pos;
        else
            skipDigits();
        if (m_pos < m_text.size() && m_text[m_pos] == u'.') {
            ++m_pos;
            if (!digitAt(m_pos))
                fail("bad number");
            skipDigits();
        }
        if (m_pos < m_text.size() && (m_text[m_pos] == u'e' || m_text[m_pos] == u'E')) {
            ++m_pos;
            if (m_pos < m_text.size() && (m_text[m_pos] == u'+' || m_text[m_pos] == u'-'))
                ++m_pos;
            if (!digitAt(m_pos))
                fail("bad number");
            skipDigits();
        }
    }

    // A non-negative whole number written as plain digits, at most 2^53.
    std::int64_t parseCount() {
        const char16_t first = peek();
        if (first == u'-')
            fail("a count is negative");
        if (!isDigit(first))
            fail("a count is not a number");
        std::int64_t value = 0;
        if (first == u'0') {
            ++m_pos;
        } else {
            while (digitAt(m_pos)) {
                value = value * 10 + (m_text[m_pos] - u'0');
                if (value > kMaxCount)
                    fail("a count is too large");
                ++m_pos;
            }
        }
        if (m_pos < m_text.size()) {
            const char16_t next = m_text[m_pos];
            if (next == u'.' || next == u'e' || next == u'E' || isDigit(next))
                fail("a count is not a whole number");
        }
        return value;
    }

    void skipValue() {
        switch (peek()) {
        case u'{':
            parseObject([this](std::u16string_view) { skipValue(); });
            return;
        case u'[':
            parseArray([this] { skipValue(); });
            return;
        case u'"':
            skipString();
            return;
        case u't':
            expectLiteral(u"true");
            return;
        case u'f':
            expectLiteral(u"false");
            return;
        case u'n':
            expectLiteral(u"null");
            return;
        default:
            skipNumber();
        }
    }

    void skipString() {
        // Reuses the key buffer: nothing refers to it while a value is skipped.
        m_keyBuffer = parseString();
    }

    ReadFailure parseFailure() { return ReadFailure{parseString()}; }

    // {"tagName": string} or {"error": string}: exactly one of the two.
    std::variant<std::monostate, ElementRecord, ReadFailure> parseBody() {
        if (consumeNull())
            return std::monostate{};
        std::variant<std::monostate, ElementRecord, ReadFailure> body;
        bool seen = false;
        parseObject([&](std::u16string_view key) {
            if (key == u"tagName") {
                once(seen);
                body = ElementRecord{parseString()};
            } else if (key == u"error") {
                once(seen);
                body = parseFailure();
            } else {
                skipValue();
            }
        });
        if (!seen)
            fail("a body lacks \"tagName\" or \"error\"");
        return body;
    }

    // {"count": number} or {"error": string}, for a collection that was not read in full.
    template <typename Item> void parseCollectionSummary(CollectionRecord<Item> &collection) {
        bool seen = false;
        parseObject([&](std::u16string_view key) {
            if (key == u"count") {
                once(seen);
                collection.content = parseCount();
            } else if (key == u"error") {
                once(seen);
                collection.content = parseFailure();
            } else {
                skipValue();
            }
        });
        if (!seen)
            fail("a collection lacks \"count\" or \"error\"");
    }

    LinkRecord parseLink() {
        if (peek() == u'"')
            return LinkRecord{parseString(), std::nullopt};
        LinkRecord link;
        bool haveHref = false;
        bool haveText = false;
        parseObject([&](std::u16string_view key) {
            if (key == u"href") {
                once(haveHref);
                link.href = parseString();
            } else if (key == u"text") {
                once(haveText);
                link.defaultText = parseString();
            } else {
                skipValue();
            }
        });
        if (!haveHref || !haveText)
            fail("a link lacks \"href\" or \"text\"");
        return link;
    }

    CollectionRecord<LinkRecord> parseLinks() {
        CollectionRecord<LinkRecord> links;
        if (peek() != u'[') {
            parseCollectionSummary(links);
            return links;
        }
        auto &items = links.content.template emplace<std::vector<LinkRecord>>();
        items.reserve(16);
        parseArray([&] { items.push_back(parseLink()); });
        return links;
    }

    FrameRecord parseFrame() {
        FrameRecord frame;
        bool seen = false;
        parseObject([&](std::u16string_view key) {
            if (key == u"doc") {
                once(seen);
                if (auto document = parseDocumentOrNull())
                    frame.document = std::move(document);
                else
                    frame.document = std::monostate{};
            } else if (key == u"error") {
                once(seen);
                frame.document = parseFailure();
            } else {
                skipValue();
            }
        });
        if (!seen)
            fail("a frame lacks \"doc\" or \"error\"");
        return frame;
    }

    CollectionRecord<FrameRecord> parseFrames() {
        CollectionRecord<FrameRecord> frames;
        if (peek() != u'[') {
            parseCollectionSummary(frames);
            return frames;
        }
        auto &items = frames.content.template emplace<std::vector<FrameRecord>>();
        parseArray([&] { items.push_back(parseFrame()); });
        return frames;
    }

    std::unique_ptr<DocumentRecord> parseDocumentOrNull() {
        if (consumeNull())
            return nullptr;
        auto document = std::make_unique<DocumentRecord>();
        bool haveBody = false;
        bool haveLinks = false;
        bool haveFrames = false;
        parseObject([&](std::u16string_view key) {
            if (key == u"body") {
                once(haveBody);
                document->body = parseBody();
            } else if (key == u"links") {
                once(haveLinks);
                document->links = parseLinks();
            } else if (key == u"frames") {
                once(haveFrames);
                document->frames = parseFrames();
            } else {
                skipValue();
            }
        });
        if (!haveBody || !haveLinks || !haveFrames)
            fail("a document lacks \"body\", \"links\" or \"frames\"");
        return document;
    }

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    int m_depth = 0;
    std::u16string m_keyBuffer;
};

} // namespace

PageRecord decodePageRecord(std::u16string_view json) {
    return Decoder(json).decode();
}

} // namespace anchortrawler::pagemodel
