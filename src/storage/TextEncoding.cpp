#include "storage/TextEncoding.h"

#include "text/Surrogates.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace anchortrawler::storage {

namespace {

using text::isHighSurrogate;
using text::isLowSurrogate;

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::size_t kShortestCopiedRun = 32;

bool startsPair(std::u16string_view text, std::size_t i) {
    return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]);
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

// The output is sized ahead and filled by index: byte-wise appending costs more than the
// conversion itself for a list of a million lines.
void ensureRoom(std::string &out, std::size_t used, std::size_t room) {
    if (out.size() - used < room)
        out.resize(std::max(out.size() * 2, used + room));
}

// Copies the ASCII characters from `text[i]` on into `out` at `used`, which must have room for all
// of them; returns the index of the first character that is not ASCII. Blocks of units are tested
// and narrowed at once (with SSE2 where the target has it), reading from a local copy that the
// stores into `out` cannot alias.
std::size_t copyAscii(std::u16string_view text, std::size_t i, std::string &out, std::size_t &used) {
    const std::size_t n = text.size();
    const char16_t *src = text.data();
    char *dst = out.data() + used;
    const std::size_t start = i;
#if defined(__SSE2__)
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    while (i + 16 <= n) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 8));
        const __m128i test = _mm_and_si128(_mm_or_si128(a, b), nonAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(test, _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + (i - start)), _mm_packus_epi16(a, b));
        i += 16;
    }
#endif
    while (i + 8 <= n) {
        char16_t units[8];
        std::memcpy(units, src + i, sizeof units);
        std::uint64_t low;
        std::uint64_t high;
        std::memcpy(&low, units, sizeof low);
        std::memcpy(&high, units + 4, sizeof high);
        if ((low | high) & 0xFF80FF80FF80FF80ULL)
            break;
        char narrow[8];
        for (std::size_t k = 0; k < 8; ++k)
            narrow[k] = static_cast<char>(units[k]);
        std::memcpy(dst + (i - start), narrow, sizeof narrow);
        i += 8;
    }
    while (i < n && src[i] < 0x80) {
        dst[i - start] = static_cast<char>(src[i]);
        ++i;
    }
    used += i - start;
    return i;
}

std::size_t putUtf8(char *dst, char32_t cp) {
    if (cp < 0x800) {
        dst[0] = static_cast<char>(0xC0 | (cp >> 6));
        dst[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        dst[0] = static_cast<char>(0xE0 | (cp >> 12));
        dst[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        dst[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    dst[0] = static_cast<char>(0xF0 | (cp >> 18));
    dst[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    dst[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    dst[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Appends `text` as UTF-8 to `out` at `used`, which has room for every unit still to come as one
// byte: this text's and the `later` units that follow it. A character that takes more asks for its
// extra bytes first.
void appendUtf8(std::u16string_view text, std::size_t later, std::string &out, std::size_t &used) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        i = copyAscii(text, i, out, used);
        if (i == n)
            break;
        ensureRoom(out, used, (n - i) + later + 3);
        char32_t cp = text[i];
        std::size_t units = 1;
        if (startsPair(text, i)) {
            cp = text::combineSurrogates(text[i], text[i + 1]);
            units = 2;
        } else if (isHighSurrogate(text[i]) || isLowSurrogate(text[i])) {
            cp = kReplacementCharacter;
        }
        used += putUtf8(out.data() + used, cp);
        i += units;
    }
}

std::string encodeUtf8WithBom(std::u16string_view text) {
    std::string out(3 + text.size(), '\0');
    std::memcpy(out.data(), "\xEF\xBB\xBF", 3);
    std::size_t used = 3;
    appendUtf8(text, 0, out, used);
    out.resize(used);
    return out;
}

// A character set iconv does not know: plain ASCII, everything else a question mark.
std::string encodeAsciiFallback(std::u16string_view text) {
    std::string out(text.size(), '\0');
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        i = copyAscii(text, i, out, used);
        if (i == text.size())
            break;
        out[used++] = '?';
        // A surrogate pair is one character and gets one substitute.
        i += startsPair(text, i) ? 2 : 1;
    }
    out.resize(used);
    return out;
}

class Converter {
public:
    explicit Converter(std::string_view codeset) {
        // The best fit comes from the transliteration table of the current locale (LC_CTYPE).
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

    // Converts `units` into `out` at `used`, growing it as needed; a character the set cannot
    // take, even with transliteration, and a lone surrogate become `substitute`. Leaves the
    // converter in its initial shift state, so that a stateful set can go on with plain ASCII.
    void convert(std::u16string_view units, std::string &out, std::size_t &used,
                 std::string_view substitute) {
        char *in = reinterpret_cast<char *>(const_cast<char16_t *>(units.data()));
        std::size_t inLeft = units.size() * sizeof(char16_t);
        ensureRoom(out, used, units.size() * 4 + 16);
        while (inLeft > 0) {
            char *outPtr = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t rc = iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            const int err = errno;
            used = out.size() - outLeft;
            if (rc != static_cast<std::size_t>(-1))
                break;
            if (err == E2BIG) {
                ensureRoom(out, used, inLeft * 2 + 16);
                continue;
            }
            if (err != EILSEQ && err != EINVAL) {
                // Not expected from iconv: what is left gets one substitute.
                inLeft = 0;
            } else {
                // `in` points at the offending character: skip it, both halves of a pair.
                const std::size_t pos = units.size() - inLeft / sizeof(char16_t);
                const std::size_t skip = startsPair(units, pos) ? 2 : 1;
                in += skip * sizeof(char16_t);
                inLeft -= skip * sizeof(char16_t);
            }
            ensureRoom(out, used, substitute.size() + inLeft * 2 + 16);
            std::memcpy(out.data() + used, substitute.data(), substitute.size());
            used += substitute.size();
        }
        // Back to the initial shift state, writing the sequence a stateful set needs for that.
        for (;;) {
            char *outPtr = out.data() + used;
            std::size_t outLeft = out.size() - used;
            const std::size_t rc = iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
            const int err = errno;
            used = out.size() - outLeft;
            if (rc == static_cast<std::size_t>(-1) && err == E2BIG) {
                ensureRoom(out, used, 64);
                continue;
            }
            break;
        }
    }

    std::string convert(std::u16string_view units, std::string_view substitute) {
        std::string out;
        std::size_t used = 0;
        convert(units, out, used, substitute);
        out.resize(used);
        return out;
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
    const std::string encoded = converter.convert(probe, "\x01\x02");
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

std::string userCodeset() {
    static const std::string codeset = localeCodeset();
    return codeset;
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
    std::string substitute = converter.convert(u"?", "?");
    if (substitute.empty())
        substitute = "?";

    const bool asciiDirect = asciiPassesThrough(converter);
    const std::size_t n = text.size();
    // As in the UTF-8 case, room for each remaining unit as one byte is kept throughout.
    std::string out(n + 16, '\0');
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < n) {
        std::size_t end = n;
        if (asciiDirect) {
            i = copyAscii(text, i, out, used);
            if (i == n)
                break;
            // Short ASCII stretches stay inside the converted run: a call into iconv costs more
            // than converting a few dozen characters.
            end = i;
            std::size_t asciiStretch = 0;
            while (end < n && asciiStretch < kShortestCopiedRun) {
                asciiStretch = text[end] < 0x80 ? asciiStretch + 1 : 0;
                ++end;
            }
            end -= asciiStretch;
        }
        converter.convert(text.substr(i, end - i), out, used, substitute);
        ensureRoom(out, used, n - end);
        i = end;
    }
    out.resize(used);
    return out;
}

namespace {

constexpr std::u16string_view kLineEnd = u"\r\n";
// A piece of the encoded list: large enough that writing it costs one system call among many
// lines, small beside the list.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

// No pair of surrogates spans a line end, so line by line gives the bytes of the whole text.
bool writeUtf8Lines(const LineSource &lines, const PieceWriter &write) {
    std::string out(kPieceBytes + 64, '\0');
    std::memcpy(out.data(), "\xEF\xBB\xBF", 3);
    std::size_t used = 3;
    bool written = true;
    lines([&](std::u16string_view line) {
        if (!written)
            return;
        ensureRoom(out, used, line.size() + kLineEnd.size());
        appendUtf8(line, kLineEnd.size(), out, used);
        appendUtf8(kLineEnd, 0, out, used);
        if (used >= kPieceBytes) {
            written = write(std::string_view(out.data(), used));
            used = 0;
        }
    });
    return written && (used == 0 || write(std::string_view(out.data(), used)));
}

bool writeJoinedLines(const LineSource &lines, std::string_view codeset, const PieceWriter &write) {
    std::size_t total = 0;
    lines([&total](std::u16string_view line) { total += line.size() + kLineEnd.size(); });
    std::u16string text;
    text.reserve(total);
    lines([&text](std::u16string_view line) {
        text += line;
        text += kLineEnd;
    });
    return write(encodeForCodeset(text, codeset));
}

} // namespace

FileContent encodedLines(LineSource lines, std::string codeset) {
    return [lines = std::move(lines), codeset = std::move(codeset)](const PieceWriter &write) {
        return isUtf8Codeset(codeset) ? writeUtf8Lines(lines, write)
                                      : writeJoinedLines(lines, codeset, write);
    };
}

} // namespace anchortrawler::storage
