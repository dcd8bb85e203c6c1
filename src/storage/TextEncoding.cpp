#include "storage/TextEncoding.h"

#include <cerrno>
#include <cstddef>
#include <iconv.h>
#include <langinfo.h>

namespace anchortrawler::storage {

namespace {

constexpr char16_t kReplacementCharacter = 0xFFFD;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

void appendUtf8(std::string &out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string encodeUtf8WithBom(std::u16string_view text) {
    std::string out;
    out.reserve(3 + text.size() + text.size() / 2);
    out.append("\xEF\xBB\xBF");
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII are copied without going through the code point logic.
        while (i < n && text[i] < 0x80)
            out.push_back(static_cast<char>(text[i++]));
        if (i == n)
            break;
        const char16_t unit = text[i];
        if (isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(text[i + 1])) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            i += 2;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacementCharacter);
            ++i;
        } else {
            appendUtf8(out, unit);
            ++i;
        }
    }
    return out;
}

// A character set iconv does not know: plain ASCII, everything else a question mark.
std::string encodeAsciiFallback(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else {
            out.push_back('?');
            // A surrogate pair is one character and gets one substitute.
            if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1]))
                ++i;
        }
    }
    return out;
}

class Converter {
public:
    explicit Converter(std::string_view codeset) {
        const std::string target = std::string(codeset) + "//TRANSLIT";
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        m_cd = iconv_open(target.c_str(), "UTF-16BE");
#else
        m_cd = iconv_open(target.c_str(), "UTF-16LE");
#endif
    }
    ~Converter() {
        if (isOpen())
            iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    bool isOpen() const {
        return m_cd != reinterpret_cast<iconv_t>(-1);
    }

    // Converts `units` onto the end of `out`; a character the set cannot take, even with
    // transliteration, and a lone surrogate become `substitute`. Leaves the converter in its
    // initial shift state, so that a stateful set can be continued with plain ASCII bytes.
    void convert(std::u16string_view units, std::string &out, std::string_view substitute) {
        char *in = reinterpret_cast<char *>(const_cast<char16_t *>(units.data()));
        std::size_t inLeft = units.size() * sizeof(char16_t);
        std::size_t used = out.size();
        out.resize(used + units.size() * 4 + 16);
        while (inLeft > 0) {
            char *outPtr = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            const int err = errno;
            used = out.size() - outLeft;
            if (rc != static_cast<std::size_t>(-1))
                break;
            if (err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            if (err != EILSEQ && err != EINVAL) {
                // Not expected from iconv: what is left gets one substitute.
                inLeft = 0;
            } else {
                // `in` points at the offending character: skip it, both halves of a pair.
                const std::size_t pos = units.size() - inLeft / sizeof(char16_t);
                std::size_t skip = 1;
                if (isHighSurrogate(units[pos]) && pos + 1 < units.size() && isLowSurrogate(units[pos + 1]))
                    skip = 2;
                in += skip * sizeof(char16_t);
                inLeft -= skip * sizeof(char16_t);
            }
            out.resize(used);
            out.append(substitute);
            used = out.size();
            out.resize(used + inLeft * 2 + 16);
        }
        // Back to the initial shift state, writing the sequence a stateful set needs for that.
        for (;;) {
            char *outPtr = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t rc = iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
            const int err = errno;
            used = out.size() - outLeft;
            if (rc == static_cast<std::size_t>(-1) && err == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            break;
        }
        out.resize(used);
    }

private:
    iconv_t m_cd;
};

// Whether the set writes every ASCII character as that same single byte, so ASCII runs can be
// copied straight through between conversions.
bool asciiPassesThrough(Converter &converter) {
    std::u16string probe(128, u'\0');
    for (std::size_t i = 0; i < probe.size(); ++i)
        probe[i] = static_cast<char16_t>(i);
    std::string encoded;
    converter.convert(probe, encoded, "\x01\x02");
    if (encoded.size() != probe.size())
        return false;
    for (std::size_t i = 0; i < probe.size(); ++i) {
        if (static_cast<unsigned char>(encoded[i]) != i)
            return false;
    }
    return true;
}

} // namespace

std::string localeCodeset() {
    const char *codeset = nl_langinfo(CODESET);
    return codeset ? std::string(codeset) : std::string();
}

bool isUtf8Codeset(std::string_view codeset) {
    return equalsIgnoringAsciiCase(codeset, "UTF-8") || equalsIgnoringAsciiCase(codeset, "UTF8");
}

std::string encodeForCodeset(std::u16string_view text, std::string_view codeset) {
    if (isUtf8Codeset(codeset))
        return encodeUtf8WithBom(text);

    Converter converter(codeset);
    if (!converter.isOpen())
        return encodeAsciiFallback(text);

    // The question mark as the set writes it; "?" itself when even that fails.
    std::string substitute;
    converter.convert(u"?", substitute, "?");
    if (substitute.empty())
        substitute = "?";

    const bool asciiDirect = asciiPassesThrough(converter);
    std::string out;
    out.reserve(text.size() + 16);
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (asciiDirect) {
            while (i < n && text[i] < 0x80)
                out.push_back(static_cast<char>(text[i++]));
            if (i == n)
                break;
        }
        std::size_t end = n;
        if (asciiDirect) {
            end = i;
            while (end < n && text[end] >= 0x80)
                ++end;
        }
        converter.convert(text.substr(i, end - i), out, substitute);
        i = end;
    }
    return out;
}

} // namespace anchortrawler::storage
