#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace anchortrawler::pagemodel {

// Raised for text that is not strict JSON, or that its reader refuses (JsonScanner::fail).
class JsonScanError : public std::runtime_error {
public:
    JsonScanError(std::size_t offset, const std::string &reason);

    std::size_t offset() const { return m_offset; }
    const std::string &reason() const { return m_reason; }

private:
    std::size_t m_offset;
    std::string m_reason;
};

// A strict pull reader of one JSON text in UTF-16: its reader walks the values in order and decodes
// them straight into its own types, with no tree in between. Strings come out exactly as written:
// lone surrogates (raw or escaped) and NUL characters (escaped) included.
// Not a JSON library: the core carries no Qt (so QJsonDocument is out, and the scanner runs under
// the sanitizers and the fuzzer with the rest of the core), and the usual standalone C++ JSON
// libraries work in UTF-8 and refuse a lone surrogate escape such as \ud800, which a page's address
// may hold and which must come through unchanged.
class JsonScanner {
public:
    // Objects and arrays nested deeper than `maxNesting` are refused rather than entered.
    JsonScanner(std::u16string_view text, int maxNesting);

    // The next significant code unit, not consumed; fails at the end of the text.
    char16_t peek();

    // At a '{': enters the object. Then nextMember() gives each member's name, after which the
    // member's value must be read or skipped, and nullopt at the end, which leaves the object.
    // The name is valid until the next name is read.
    void enterObject();
    std::optional<std::u16string_view> nextMember();

    // At a '[': enters the array. Then nextItem() says whether an item follows, which must be read
    // or skipped, and false at the end, which leaves the array.
    void enterArray();
    bool nextItem();

    std::u16string readString();
    // The next string without a copy when it holds no escape: true with `view` into the text. A
    // string with escapes is decoded into `decoded` instead (false, `view` untouched).
    bool readPlainString(std::u16string_view &view, std::u16string &decoded);
    // A non-negative whole number written as plain digits, at most `largest`.
    std::int64_t readCount(std::int64_t largest);
    // Consumes a null if one comes next.
    bool skipNull();
    bool readBoolean();
    // Any one value, checked against the grammar.
    void skipValue();
    // Fails unless only white space is left.
    void expectEnd();
    // The code units not read yet.
    std::size_t remaining() const { return m_text.size() - m_pos; }

    // Refuses the text at the current position.
    [[noreturn]] void fail(const char *reason) const;

private:
    void skipSpace();
    void expect(char16_t unit);
    void enter();
    void leave();
    std::u16string_view readName();
    void parseEscape(std::u16string &out);
    void expectLiteral(std::u16string_view literal);
    bool digitAt(std::size_t position) const;
    void skipDigits();
    void skipNumber();

    std::u16string_view m_text;
    std::size_t m_pos = 0;
    int m_maxNesting;
    // For each object or array entered: whether nothing in it has been read yet.
    std::vector<bool> m_atStart;
    std::u16string m_keyBuffer;
};

} // namespace anchortrawler::pagemodel
