#include "companion/core/LinkWriter.h"

#include "companion/core/JsonText.h"
#include "text/OneLineLink.h"
#include "text/Utf8Text.h"

namespace anchortrawler::companion {

namespace {

void appendFramePath(std::string &out, const FramePath &path) {
    out += '[';
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(path[i]);
    }
    out += ']';
}

void appendJsonDetails(std::string &out, const LinkDetails &details) {
    out += ",\"text\":";
    appendJsonString(out, details.text);
    out += ",\"tag\":";
    appendJsonString(out, details.tag);
    out += ",\"rel\":";
    appendJsonString(out, details.rel);
    out += ",\"title\":";
    appendJsonString(out, details.title);
    if (details.download) {
        out += ",\"download\":";
        appendJsonString(out, *details.download);
    }
    out += details.inShadowTree ? ",\"shadow\":true" : ",\"shadow\":false";
}

void appendJsonLink(std::string &out, const DumpedPage &page, const DumpedLink &link) {
    out += "{\"url\":";
    appendJsonString(out, link.url);
    out += ",\"page\":";
    appendJsonString(out, page.page);
    out += ",\"frame\":";
    appendFramePath(out, link.frame);
    out += ",\"frameUrl\":";
    appendJsonString(out, link.frameUrl);
    if (link.details)
        appendJsonDetails(out, *link.details);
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
