#include "text/OneLineLink.h"

#include "text/Utf8Text.h"

namespace anchortrawler::text {

namespace {

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Unicode's White_Space characters that are not controls already.
bool isWhiteSpace(char16_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

template <typename Out> void appendPercentEncoded(Out &out, char16_t c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string bytes;
    appendUtf8(bytes, std::u16string_view(&c, 1));
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        out += '%';
        out += kHex[value >> 4];
        out += kHex[value & 0xF];
    }
}

// Calls plain(start, length) for each stretch to keep as it is and encode(c) for each character to
// percent-encode, in order.
template <typename Plain, typename Encode>
void splitLink(std::u16string_view link, Plain plain, Encode encode, bool leadingSpace = true) {
    std::size_t i = 0;
    while (leadingSpace && i < link.size() && (isControl(link[i]) || isWhiteSpace(link[i])))
        encode(link[i++]);
    std::size_t start = i;
    for (; i < link.size(); ++i) {
        if (!isControl(link[i]))
            continue;
        plain(start, i - start);
        encode(link[i]);
        start = i + 1;
    }
    plain(start, link.size() - start);
}

} // namespace

std::u16string oneLineLink(std::u16string_view link) {
    std::u16string out;
    out.reserve(link.size());
    splitLink(
        link, [&](std::size_t start, std::size_t length) { out.append(link.substr(start, length)); },
        [&](char16_t c) { appendPercentEncoded(out, c); });
    return out;
}

std::u16string withControlsEncoded(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    splitLink(
        text, [&](std::size_t start, std::size_t length) { out.append(text.substr(start, length)); },
        [&](char16_t c) { appendPercentEncoded(out, c); }, false);
    return out;
}

bool isOneLineLink(std::u16string_view link) {
    if (!link.empty() && isWhiteSpace(link.front()))
        return false;
    for (const char16_t c : link) {
        if (isControl(c))
            return false;
    }
    return true;
}

void appendOneLineLinkUtf8(std::string &out, std::u16string_view link) {
    splitLink(
        link, [&](std::size_t start, std::size_t length) { appendUtf8(out, link.substr(start, length)); },
        [&](char16_t c) { appendPercentEncoded(out, c); });
}

} // namespace anchortrawler::text
