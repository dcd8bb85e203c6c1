#include "companion/core/LinkWriter.h"

#include "companion/core/JsonFields.h"
#include "companion/core/JsonText.h"
#include "text/OneLineLink.h"
#include "text/Utf8Text.h"

namespace anchortrawler::companion {

namespace {

void appendJsonLink(std::string &out, const DumpedPage &page, const DumpedLink &link) {
    char separator = '{';
    for (const JsonField &field : jsonLinkFields()) {
        const std::size_t start = out.size();
        out += separator;
        out += '"';
        out += field.name;
        out += "\":";
        if (field.appendValue(out, page, link))
            separator = ',';
        else
            out.resize(start);
    }
    if (separator == '{')
        out += '{';
    out += "}\n";
}

} // namespace

std::string writePage(const DumpedPage &page, OutputFormat format) {
    std::string out;
    if (format == OutputFormat::Json) {
        if (page.header) {
            out += "{\"header\":";
            appendJsonString(out, *page.header);
            out += ",\"page\":";
            appendJsonString(out, page.page);
            out += "}\n";
        }
        for (const DumpedLink &link : page.links)
            appendJsonLink(out, page, link);
        return out;
    }
    const char end = format == OutputFormat::Null ? '\0' : '\n';
    if (page.header) {
        text::appendUtf8(out, *page.header);
        out += end;
    }
    for (const DumpedLink &link : page.links) {
        text::appendOneLineLinkUtf8(out, link.url);
        out += end;
    }
    return out;
}

} // namespace anchortrawler::companion
