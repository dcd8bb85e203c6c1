/*
 * Converts between cookies.txt text and cookies. Reading is all or nothing: the first malformed
 * line drops the cookies read before it and gives its number and problem. Writing goes cookie by
 * cookie and leaves out the ones that would not fit a line. Both directions use the same HttpOnly
 * mark and the same notion of a control character.
 */
#include "companion/core/CookieFile.h"

#include <algorithm>
#include <charconv>

namespace anchortrawler::companion {

namespace {

constexpr std::string_view kHttpOnlyMark = "#HttpOnly_";
constexpr std::string_view kFirstLine = "# Netscape HTTP Cookie File\n";

// Gives one field more than there are tabs and keeps the empty ones, so a line ending in a tab has
// an empty last field. The fields are views into the line.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) ==
                      (y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y);
           });
}

// Leaves `out` as it was when the field is neither word.
bool readFlag(std::string_view field, bool &out) {
    if (equalsIgnoringCase(field, "TRUE"))
        out = true;
    else if (equalsIgnoringCase(field, "FALSE"))
        out = false;
    else
        return false;
    return true;
}

// "1700000000.5" gives 1700000000. The part after the point must be digits or empty; ".5" is
// refused for having no whole part. `out` may already be written when this returns false, so it
// counts only on success.
bool readExpiry(std::string_view field, std::int64_t &out) {
    // Some exporters write fractions of a second; the whole seconds are what counts.
    const std::size_t point = field.find('.');
    const std::string_view whole = field.substr(0, point);
    if (whole.empty())
        return false;
    if (point != std::string_view::npos &&
        !std::all_of(field.begin() + static_cast<std::ptrdiff_t>(point) + 1, field.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const auto [end, error] = std::from_chars(whole.data(), whole.data() + whole.size(), out);
    // The whole field must have been used up, which refuses "12x"; a number too large for 64 bits
    // comes back as an error, and a negative one is refused here.
    return error == std::errc() && end == whole.data() + whole.size() && out >= 0;
}

bool isControl(char c) {
    // Where char is signed, the bytes of non-ASCII UTF-8 text are negative; without the first test
    // they would count as control characters.
    return (c >= 0 && c < 0x20) || c == 0x7f;
}

bool holdsControl(std::string_view field) {
    return std::any_of(field.begin(), field.end(), isControl);
}

// Empty when the line is a cookie, else what is wrong with it.
std::string readCookieLine(std::string_view line, Cookie &cookie) {
    // Taken off before the split, else the mark would become part of the domain.
    if (line.substr(0, kHttpOnlyMark.size()) == kHttpOnlyMark) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyMark.size());
    }
    // Tabs pass because they separate the fields. The caller removes one carriage return at the
    // line's end, so any other is caught here.
    if (std::any_of(line.begin(), line.end(), [](char c) { return c != '\t' && isControl(c); }))
        return "the line holds a control character";
    const std::vector<std::string_view> fields = fieldsOf(line);
    // Six fields: an exporter that dropped the tab before an empty value.
    if (fields.size() != 7 && fields.size() != 6)
        return "not a cookie: a cookie line has 7 fields separated by tabs, this one has " +
               std::to_string(fields.size());
    if (fields[0].empty())
        return "the cookie's domain is empty";
    if (!readFlag(fields[1], cookie.includeSubdomains))
        return "the second field (whether subdomains match) is neither TRUE nor FALSE";
    if (fields[2].empty() || fields[2].front() != '/')
        return "the cookie's path does not start with /";
    if (!readFlag(fields[3], cookie.secure))
        return "the fourth field (whether the cookie is secure) is neither TRUE nor FALSE";
    if (!readExpiry(fields[4], cookie.expires))
        return "the fifth field (the expiry) is not a number of seconds";
    cookie.domain = fields[0];
    cookie.path = fields[2];
    cookie.name = fields[5];
    // With six fields the value is the one that is absent, and it becomes empty.
    cookie.value = fields.size() == 7 ? fields[6] : std::string_view();
    return {};
}

} // namespace

// Blank lines and comments are skipped but still counted, so the number reported is the one an
// editor shows.
CookieFileRead readCookieText(std::string_view text) {
    CookieFileRead read;
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Without a final line break the search gives npos, which becomes the text's end, so the
        // last line is read as well.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // True for an empty line too, which keeps front() below from being called on one.
        const bool blank =
            std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
        // The HttpOnly mark itself starts with "#", so it has to be told apart from a comment
        // here.
        if (blank || (line.front() == '#' && line.substr(0, kHttpOnlyMark.size()) != kHttpOnlyMark))
            continue;
        Cookie cookie;
        std::string problem = readCookieLine(line, cookie);
        if (!problem.empty()) {
            read.cookies.clear();
            read.badLine = number;
            read.problem = std::move(problem);
            return read;
        }
        read.cookies.push_back(std::move(cookie));
    }
    return read;
}

std::string cookieFileText(const std::vector<Cookie> &cookies) {
    std::string text(kFirstLine);
    for (const Cookie &cookie : cookies) {
        // A cookie needs a name or a value; one of the two may be empty.
        if (cookie.domain.empty() || holdsControl(cookie.domain) || holdsControl(cookie.path) ||
            holdsControl(cookie.name) || holdsControl(cookie.value) ||
            (cookie.name.empty() && cookie.value.empty()))
            continue;
        if (cookie.httpOnly)
            text += kHttpOnlyMark;
        text += cookie.domain;
        text += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
        // The reader refuses a path that does not start with "/", so an empty one is written as
        // the root.
        text += cookie.path.empty() ? std::string("/") : cookie.path;
        text += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
        text += std::to_string(cookie.expires);
        text += '\t';
        text += cookie.name;
        // Written even before an empty value, so each line has all seven fields.
        text += '\t';
        text += cookie.value;
        text += '\n';
    }
    return text;
}

std::string cookieHost(const Cookie &cookie) {
    // Takes off one dot at most: ".a.example" gives "a.example".
    return !cookie.domain.empty() && cookie.domain.front() == '.' ? cookie.domain.substr(1) : cookie.domain;
}

bool cookieExpired(const Cookie &cookie, std::int64_t now) {
    // A cookie that expires exactly at `now` counts as expired. The test for 0 comes first because
    // a session cookie's 0 would otherwise lie in the past.
    return cookie.expires != 0 && cookie.expires <= now;
}

} // namespace anchortrawler::companion
