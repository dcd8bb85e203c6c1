#pragma once

#include <string_view>

namespace anchortrawler::companion {

// The parts of an address the way the engine writes a resolved one (a lower-case scheme, a host
// already lower-case and in its ASCII form), found without parsing it again: the filters ask them
// of every line, and a URL parser's copy and checks would cost more than the rest of a line's way.
// What an engine never gives (an address it did not resolve) still gives parts, just no better ones.
struct AddressParts {
    std::u16string_view host;      // empty: the address has none (mailto:, data:, a broken one)
    std::u16string_view path;      // without the query and the fragment
    std::size_t fragmentStart = 0; // where "#" is; the address's length when it has none

    static AddressParts of(std::u16string_view address);

    // The last path segment's text after its last dot, empty when it has none.
    std::u16string_view extension() const;
};

} // namespace anchortrawler::companion
