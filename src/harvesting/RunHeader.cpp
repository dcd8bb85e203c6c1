#include "harvesting/RunHeader.h"

#include <cwchar>
#include <langinfo.h>
#include <stdexcept>
#include <time.h>

namespace anchortrawler::harvesting {

namespace {

// strftime gives 0 both for an empty result and for a buffer too small; a trailing space that is
// cut off afterwards tells the two apart.
std::string formatTime(const std::string &format, const std::tm &time) {
    const std::string marked = format + ' ';
    std::string buffer(marked.size() * 4 + 64, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::size_t length = std::strftime(buffer.data(), buffer.size(), marked.c_str(), &time);
        if (length > 0) {
            buffer.resize(length - 1);
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
    throw std::runtime_error("the date and time cannot be formatted");
}

void appendCodePoint(std::u16string &out, char32_t code) {
    if (code >= 0x10000 && code <= 0x10FFFF) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else if (code > 0x10FFFF) {
        out.push_back(u'\uFFFD');
    } else {
        out.push_back(static_cast<char16_t>(code));
    }
}

// The locale's multibyte text (LC_CTYPE) to UTF-16; wchar_t holds UTF-32 code points here.
std::u16string widen(const std::string &text) {
    static_assert(sizeof(wchar_t) == 4, "wchar_t is expected to hold UTF-32");
    std::u16string out;
    out.reserve(text.size());
    std::mbstate_t state{};
    const char *position = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, position, left, &state);
        if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
            // A byte the codeset cannot decode: mark it and resynchronise on the next byte.
            out.push_back(u'\uFFFD');
            state = std::mbstate_t{};
            ++position;
            --left;
            continue;
        }
        const std::size_t step = used == 0 ? 1 : used;
        appendCodePoint(out, static_cast<char32_t>(wide));
        position += step;
        left -= step;
    }
    return out;
}

} // namespace

// nl_langinfo reads the same locale (set from the environment at start) whose codeset the link
// file is written in, and keeps the core free of any toolkit.
DateTimeFormats DateTimeFormats::fromCurrentLocale() {
    return DateTimeFormats{nl_langinfo(D_FMT), nl_langinfo(T_FMT)};
}

std::u16string runHeaderLine(std::chrono::system_clock::time_point when, const DateTimeFormats &formats) {
    using namespace std::chrono;
    const time_point<system_clock, seconds> wholeSeconds = floor<seconds>(when);
    const auto milliseconds = duration_cast<std::chrono::milliseconds>(when - wholeSeconds).count();
    const std::time_t seconds = system_clock::to_time_t(wholeSeconds);
    std::tm local{};
    if (!localtime_r(&seconds, &local))
        throw std::runtime_error("the local time cannot be determined");

    std::string text = formatTime(formats.shortDate, local);
    const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0 && milliseconds == 0;
    if (!midnight) {
        text += ' ';
        text += formatTime(formats.longTime, local);
    }
    return u"-------------- " + widen(text);
}

} // namespace anchortrawler::harvesting
