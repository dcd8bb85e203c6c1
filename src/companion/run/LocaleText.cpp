/*
 * Decodes bytes from the user's character set into UTF-16 through iconv, with a direct path for
 * UTF-8. The loop resumes where iconv stopped, either with a larger buffer or past a byte it could
 * not decode.
 */
#include "companion/run/LocaleText.h"

#include "storage/TextEncoding.h"

#include <cerrno>
#include <iconv.h>
#include <string>

namespace anchortrawler::companion {

QString fromLocaleText(std::string_view bytes) {
    const std::string codeset = storage::userCodeset();
    if (bytes.empty() || codeset.empty() || storage::isUtf8Codeset(codeset))
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // The byte order is named to match char16_t in memory; plain "UTF-16" can make iconv write a
    // byte order mark first.
    const iconv_t converter = iconv_open("UTF-16BE", codeset.c_str());
#else
    const iconv_t converter = iconv_open("UTF-16LE", codeset.c_str());
#endif
    // A set iconv cannot convert from is read as Latin-1, where each byte is a character.
    if (converter == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    std::u16string out(bytes.size() + 16, u'\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::size_t used = 0;
    while (inLeft > 0) {
        // E2BIG leads back here to grow the buffer. Ten bytes start with 26 units, exactly enough
        // to need no growth yet.
        if (out.size() - used < inLeft + 16)
            out.resize(used + inLeft * 2 + 16);
        char *to = reinterpret_cast<char *>(out.data() + used);
        std::size_t toLeft = (out.size() - used) * sizeof(char16_t);
        const std::size_t before = toLeft;
        const std::size_t result = iconv(converter, &in, &inLeft, &to, &toLeft);
        const int error = errno;
        used += (before - toLeft) / sizeof(char16_t);
        if (result != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        // A byte the set does not hold, or a sequence cut short at the end.
        out[used++] = u'\uFFFD';
        // Skipping a single byte guarantees progress and lets decoding resume at the very next
        // one.
        ++in;
        --inLeft;
    }
    iconv_close(converter);
    out.resize(used);
    return QString::fromStdU16String(out);
}

} // namespace anchortrawler::companion
