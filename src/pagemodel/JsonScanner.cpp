/*
 * Reads JSON on demand with one cursor, m_pos, that moves forward through the text, and builds no
 * tree. A caller enters an object or array, then calls nextMember or nextItem until it reports the
 * end, reading or skipping each value in between, because the following call takes the character
 * at the cursor for a separator. m_atStart has one flag for each open container: its size is the
 * depth, and its top tells whether a separator is due yet. Errors go through fail, which throws
 * with the cursor's offset.
 */
#include "pagemodel/JsonScanner.h"

namespace anchortrawler::pagemodel {

namespace {

int hexValue(char16_t unit) {
    if (unit >= u'0' && unit <= u'9')
        return unit - u'0';
    if (unit >= u'a' && unit <= u'f')
        return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'F')
        return unit - u'A' + 10;
    return -1;
}

bool isDigit(char16_t unit) {
    return unit >= u'0' && unit <= u'9';
}

} // namespace

JsonScanError::JsonScanError(std::size_t offset, const std::string &reason)
    : std::runtime_error("at offset " + std::to_string(offset) + ": " + reason)
    , m_offset(offset)
    , m_reason(reason) {}

JsonScanner::JsonScanner(std::u16string_view text, int maxNesting)
    : m_text(text)
    , m_maxNesting(maxNesting) {}

void JsonScanner::fail(const char *reason) const {
    // Callers rely on this not returning: peek, for one, indexes the text right after its end
    // check.
    throw JsonScanError(m_pos, reason);
}

void JsonScanner::skipSpace() {
    while (m_pos < m_text.size()) {
        const char16_t unit = m_text[m_pos];
        if (unit != u' ' && unit != u'\t' && unit != u'\n' && unit != u'\r')
            return;
        ++m_pos;
    }
}

// Leaves the cursor on the character it returns, so a caller can choose by it and still have the
// whole value ahead.
char16_t JsonScanner::peek() {
    skipSpace();
    if (m_pos >= m_text.size())
        fail("unexpected end of the text");
    return m_text[m_pos];
}

void JsonScanner::expect(char16_t unit) {
    if (peek() != unit)
        fail("unexpected character");
    ++m_pos;
}

void JsonScanner::enter() {
    // With a limit of 2, a third open container fails. This also bounds the recursion of
    // skipValue.
    if (static_cast<int>(m_atStart.size()) >= m_maxNesting)
        fail("nesting too deep");
    m_atStart.push_back(true);
}

void JsonScanner::leave() {
    m_atStart.pop_back();
}

void JsonScanner::enterObject() {
    expect(u'{');
    enter();
}

// For {"a":1} the first call returns a with the cursor past the colon; once the 1 is read, the
// second call consumes the brace and returns nullopt. A member named "" still gives an engaged
// optional, so a loop on the result does not stop at it.
std::optional<std::u16string_view> JsonScanner::nextMember() {
    const char16_t next = peek();
    if (m_atStart.back()) {
        m_atStart.back() = false;
        if (next == u'}') {
            ++m_pos;
            leave();
            return std::nullopt;
        }
    } else {
        ++m_pos;
        if (next == u'}') {
            leave();
            return std::nullopt;
        }
        if (next != u',')
            fail("expected ',' or '}'");
    }

    // A name is required after a comma, so {"a":1,} fails here.
    const std::u16string_view name = readName();
    expect(u':');
    return name;
}

std::u16string_view JsonScanner::readName() {
    // A view into the text when the name has no escapes, else into a reused buffer.
    if (peek() != u'"')
        fail("expected a member name");
    std::u16string_view name;
    // An escaped name lives in m_keyBuffer, which the next escaped name or a string passed by
    // skipValue overwrites; a caller who needs it longer must copy it.
    if (readPlainString(name, m_keyBuffer))
        return name;
    return m_keyBuffer;
}

void JsonScanner::enterArray() {
    expect(u'[');
    enter();
}

bool JsonScanner::nextItem() {
    const char16_t next = peek();
    if (m_atStart.back()) {
        m_atStart.back() = false;
        if (next == u']') {
            ++m_pos;
            leave();
            return false;
        }
        // The cursor stays on the item's first character; only from the second item on is there a
        // comma to consume.
        return true;
    }
    ++m_pos;
    if (next == u']') {
        leave();
        return false;
    }
    if (next != u',')
        fail("expected ',' or ']'");
    return true;
}

void JsonScanner::parseEscape(std::u16string &out) {
    // At the backslash; appends the escaped code unit exactly, lone surrogates and NUL included.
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
        // m_pos is at most the text's size here, so the subtraction cannot wrap.
        if (m_text.size() - m_pos < 4)
            fail("unterminated \\u escape");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_text[m_pos++]);
            if (digit < 0)
                fail("bad \\u escape");
            // The digits 0041 give 0, 0, 4 and then 4 * 16 + 1 = 65, the letter A. A surrogate
            // pair arrives as two escapes, each appending its own half.
            value = value * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<char16_t>(value));
        return;
    }
    default:
        // Steps back so that the reported offset is that of the offending character.
        --m_pos;
        fail("bad escape");
    }
}

std::u16string JsonScanner::readString() {
    expect(u'"');
    std::u16string out;
    // Unescaped stretches are copied whole: for ab\ncd the output receives ab, the newline, then
    // cd, with runStart moved past each escape.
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

// On true only view is set, on false only decoded. The scan uses its own index and leaves m_pos at
// the opening quote, so readString can start over and also report a control character or a missing
// closing quote at its proper offset.
bool JsonScanner::readPlainString(std::u16string_view &view, std::u16string &decoded) {
    if (peek() != u'"')
        fail("unexpected character");
    const std::size_t start = m_pos + 1;
    for (std::size_t i = start; i < m_text.size(); ++i) {
        const char16_t unit = m_text[i];
        if (unit == u'"') {
            m_pos = i + 1;
            view = m_text.substr(start, i - start);
            return true;
        }
        if (unit == u'\\' || unit < 0x20)
            break;
    }
    decoded = readString();
    return false;
}

void JsonScanner::expectLiteral(std::u16string_view literal) {
    // substr stops at the end of the text, so a cut-off "nul" compares unequal rather than reading
    // beyond it.
    if (m_text.substr(m_pos, literal.size()) != literal)
        fail("unknown literal");
    m_pos += literal.size();
}

// When the value is not null only whitespace has been passed, and the caller can go on to read it
// as something else.
bool JsonScanner::skipNull() {
    if (peek() != u'n')
        return false;
    expectLiteral(u"null");
    return true;
}

bool JsonScanner::readBoolean() {
    if (peek() == u't') {
        expectLiteral(u"true");
        return true;
    }
    if (peek() != u'f')
        fail("expected true or false");
    expectLiteral(u"false");
    return false;
}

bool JsonScanner::digitAt(std::size_t position) const {
    return position < m_text.size() && isDigit(m_text[position]);
}

void JsonScanner::skipDigits() {
    while (digitAt(m_pos))
        ++m_pos;
}

void JsonScanner::skipNumber() {
    // Relies on the caller having peeked, so that there is a character at m_pos.
    if (m_text[m_pos] == u'-')
        ++m_pos;
    if (!digitAt(m_pos))
        fail("bad number");
    // A leading zero stands alone: in 012 the cursor stops at the 1, which the next separator or
    // end check refuses.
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

std::int64_t JsonScanner::readCount(std::int64_t largest) {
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
            const int digit = m_text[m_pos] - u'0';
            // Tests before multiplying, so value cannot overflow. With largest 25, the 5 of "25"
            // passes since 2 is not above (25 - 5) / 10 = 2, while the 6 of "26" fails since 2 is
            // above 19 / 10 = 1. The first test is needed for small limits: with largest 5 and
            // digit 7 the division gives 0, and 7 would be accepted.
            if (digit > largest || value > (largest - digit) / 10)
                fail("a count is too large");
            value = value * 10 + digit;
            ++m_pos;
        }
    }
    if (m_pos < m_text.size()) {
        const char16_t next = m_text[m_pos];
        // Refuses 1.0 and 1e3 although their values are whole. A digit can follow only after a
        // leading zero, as in 07.
        if (next == u'.' || next == u'e' || next == u'E' || isDigit(next))
            fail("a count is not a whole number");
    }
    return value;
}

void JsonScanner::skipValue() {
    switch (peek()) {
    case u'{':
        enterObject();
        while (nextMember())
            skipValue();
        return;
    case u'[':
        enterArray();
        while (nextItem())
            skipValue();
        return;
    case u'"':
        // Reuses the name buffer: nothing refers to it while a value is skipped.
        m_keyBuffer = readString();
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
        // Any other character ends up here too, and fails as a bad number.
        skipNumber();
    }
}

void JsonScanner::expectEnd() {
    skipSpace();
    if (m_pos != m_text.size())
        fail("text after the value");
}

} // namespace anchortrawler::pagemodel
