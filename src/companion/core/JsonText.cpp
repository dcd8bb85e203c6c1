#include "companion/core/JsonText.h"

#include "text/Surrogates.h"
#include "text/Utf8Text.h"

namespace anchortrawler::companion {

namespace {

using text::isHighSurrogate;
using text::isLowSurrogate;

void appendEscape(std::string &out, char16_t c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    out += digits[(c >> 12) & 0xF];
    out += digits[(c >> 8) & 0xF];
    out += digits[(c >> 4) & 0xF];
    out += digits[c & 0xF];
}

} // namespace

void appendJsonString(std::string &out, std::u16string_view text) {
    out += '"';
    std::size_t plainStart = 0;
    auto flushPlain = [&](std::size_t end) {
        text::appendUtf8(out, text.substr(plainStart, end - plainStart));
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            ++i; // a whole pair stays plain text
            continue;
        }
        const bool lone = isHighSurrogate(c) || isLowSurrogate(c);
        if (c >= 0x20 && c != u'"' && c != u'\\' && c != 0x7F && c != 0x2028 && c != 0x2029 && !lone)
            continue;
        flushPlain(i);
        plainStart = i + 1;
        switch (c) {
        case u'"':
            out += "\\\"";
            break;
        case u'\\':
            out += "\\\\";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        default:
            appendEscape(out, c);
        }
    }
    flushPlain(text.size());
    out += '"';
}

} // namespace anchortrawler::companion
