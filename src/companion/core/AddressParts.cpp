/*
 * Splits an address by narrowing it step by step: the fragment is cut off first, then the scheme
 * is passed over, then the authority, and what is left up to the query is the path. Nothing is
 * copied: the parts are views into the caller's text, which must outlive them.
 */
#include "companion/core/AddressParts.h"

namespace anchortrawler::companion {

namespace {

bool isSchemeCharacter(char16_t c, bool first) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (first)
        return letter;
    return letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Where the scheme's colon is, or npos when the address has no scheme.
std::size_t schemeEnd(std::u16string_view address) {
    for (std::size_t i = 0; i < address.size(); ++i) {
        // A colon in first place has no scheme before it. In "/a:b" the slash ends the search
        // before the colon is reached.
        if (address[i] == u':')
            return i > 0 ? i : std::u16string_view::npos;
        if (!isSchemeCharacter(address[i], i == 0))
            return std::u16string_view::npos;
    }
    return std::u16string_view::npos;
}

} // namespace

AddressParts AddressParts::of(std::u16string_view address) {
    AddressParts parts;
    parts.fragmentStart = address.find(u'#');
    if (parts.fragmentStart == std::u16string_view::npos)
        parts.fragmentStart = address.size();
    // All later searches stay in this part, so a ":", "/" or "?" inside the fragment cannot be
    // taken for a separator.
    const std::u16string_view beforeFragment = address.substr(0, parts.fragmentStart);
    const std::size_t colon = schemeEnd(beforeFragment);
    std::size_t at = colon == std::u16string_view::npos ? 0 : colon + 1;
    // An address without a scheme may have a host too: "//a.example/x" gives "a.example".
    if (beforeFragment.substr(at, 2) == u"//") {
        at += 2;
        std::size_t authorityEnd = beforeFragment.find_first_of(u"/?", at);
        if (authorityEnd == std::u16string_view::npos)
            authorityEnd = beforeFragment.size();
        std::u16string_view authority = beforeFragment.substr(at, authorityEnd - at);
        if (const std::size_t user = authority.rfind(u'@'); user != std::u16string_view::npos)
            authority.remove_prefix(user + 1);
        std::size_t hostEnd = authority.size();
        // The colons inside brackets belong to an IPv6 address, not to a port: "[::1]:8080" gives
        // "[::1]".
        if (!authority.empty() && authority.front() == u'[') {
            const std::size_t close = authority.find(u']');
            hostEnd = close == std::u16string_view::npos ? authority.size() : close + 1;
        } else if (const std::size_t port = authority.find(u':'); port != std::u16string_view::npos) {
            hostEnd = port;
        }
        parts.host = authority.substr(0, hostEnd);
        at = authorityEnd;
    }
    const std::u16string_view rest = beforeFragment.substr(at);
    parts.path = rest.substr(0, rest.find(u'?'));
    return parts;
}

std::u16string_view AddressParts::extension() const {
    // The dot is sought after the last slash, so "/v1.2/file" has no extension, while "/a.tar.gz"
    // gives "gz". The case is kept as written.
    const std::size_t slash = path.rfind(u'/');
    const std::u16string_view segment = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = segment.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : segment.substr(dot + 1);
}

} // namespace anchortrawler::companion
