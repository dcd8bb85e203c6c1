#pragma once

namespace anchortrawler::text {

// The two halves of a UTF-16 surrogate pair; either one alone stands for no character.
constexpr bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The character a high and a low surrogate stand for together.
constexpr char32_t combineSurrogates(char16_t high, char16_t low) {
    return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
}

} // namespace anchortrawler::text
