#pragma once

#include "companion/core/DumpedPage.h"

#include <string>
#include <string_view>
#include <vector>

namespace anchortrawler::companion {

// One field of a link's JSON object.
struct JsonField {
    std::string_view name;
    // Appends the field's value as JSON and says true; says false, appending nothing, when this link
    // has no such field (its details were not read, it has no download attribute), which is then
    // left out of its object.
    bool (*appendValue)(std::string &out, const DumpedPage &page, const DumpedLink &link);
};

// The fields of a link's JSON object, in the order they are written: the one place that defines
// them. The writer writes them, --help lists their names, and a test holds the manual page to them.
const std::vector<JsonField> &jsonLinkFields();

} // namespace anchortrawler::companion
