/*
 * Holds the table of fields a link can have in JSON: each name goes with a function that appends
 * the value for one link of one page. A function returns false, having appended nothing, when the
 * link has no such value. Some values depend on the link's details having been read, and some on
 * the page having come from a crawl; the others are there for each link.
 */
#include "companion/core/JsonFields.h"

#include "companion/core/JsonText.h"

namespace anchortrawler::companion {

namespace {

// A link of the top document gives [], one in the third frame of the first frame [0,2].
bool appendFramePath(std::string &out, const DumpedPage &, const DumpedLink &link) {
    out += '[';
    for (std::size_t i = 0; i < link.frame.size(); ++i) {
        if (i > 0)
            out += ',';
        out += std::to_string(link.frame[i]);
    }
    out += ']';
    return true;
}

// A text of the link's details, when they were read.
template <std::u16string LinkDetails::*text>
bool appendDetailText(std::string &out, const DumpedPage &, const DumpedLink &link) {
    // The member to write is a template argument, so one function serves several fields and each
    // instance keeps the signature the others have.
    if (!link.details)
        return false;
    appendJsonString(out, (*link.details).*text);
    return true;
}

// A text only links have (a media address has none).
template <std::u16string LinkDetails::*text>
bool appendLinkText(std::string &out, const DumpedPage &page, const DumpedLink &link) {
    // The order matters: the details must be known to exist before isMedia() is asked. An empty
    // text, rel or title of a link is still written, as "".
    return link.details && !link.details->isMedia() && appendDetailText<text>(out, page, link);
}

bool appendAttribute(std::string &out, const DumpedPage &, const DumpedLink &link) {
    // The opposite case to the texts above: a link has no source attribute, so it gets no value
    // here.
    if (!link.details || !link.details->isMedia())
        return false;
    appendJsonString(out, link.details->attribute);
    return true;
}

// A media address's text that it may lack.
template <std::optional<std::u16string> LinkDetails::*text>
bool appendMediaText(std::string &out, const DumpedPage &, const DumpedLink &link) {
    // Absent and empty differ: an image with alt="" gives "", one without the attribute gives no
    // value.
    if (!link.details || !link.details->isMedia() || !((*link.details).*text))
        return false;
    appendJsonString(out, *((*link.details).*text));
    return true;
}

bool appendDownload(std::string &out, const DumpedPage &, const DumpedLink &link) {
    // A download attribute without a value is present all the same and gives "".
    if (!link.details || !link.details->download)
        return false;
    appendJsonString(out, *link.details->download);
    return true;
}

bool appendInShadowTree(std::string &out, const DumpedPage &, const DumpedLink &link) {
    if (!link.details)
        return false;
    // Written for false as well; only unread details leave the value out.
    out += link.details->inShadowTree ? "true" : "false";
    return true;
}

// Where a crawl found the page, only in a crawl.
bool appendDepth(std::string &out, const DumpedPage &page, const DumpedLink &) {
    if (!page.crawlPlace)
        return false;
    // The depth belongs to the page, so all links of one page have the same.
    out += std::to_string(page.crawlPlace->depth);
    return true;
}

bool appendFrom(std::string &out, const DumpedPage &page, const DumpedLink &) {
    if (!page.crawlPlace)
        return false;
    // A seed has no page that led to it and gives null, which differs from a run without a crawl,
    // where there is no value at all.
    if (page.crawlPlace->from.empty())
        out += "null";
    else
        appendJsonString(out, page.crawlPlace->from);
    return true;
}

} // namespace

// The table is built on the first call and lasts to the program's end, so the reference may be
// kept. "tag" uses the plain detail function, unlike "text", "rel" and "title", because a media
// address has a tag too.
const std::vector<JsonField> &jsonLinkFields() {
    static const std::vector<JsonField> fields = {
        {"url",
         [](std::string &out, const DumpedPage &, const DumpedLink &link) {
             appendJsonString(out, link.url);
             return true;
         }},
        {"page",
         [](std::string &out, const DumpedPage &page, const DumpedLink &) {
             appendJsonString(out, page.page);
             return true;
         }},
        {"frame", appendFramePath},
        {"frameUrl",
         [](std::string &out, const DumpedPage &, const DumpedLink &link) {
             appendJsonString(out, link.frameUrl);
             return true;
         }},
        {"text", appendLinkText<&LinkDetails::text>},
        {"tag", appendDetailText<&LinkDetails::tag>},
        {"rel", appendLinkText<&LinkDetails::rel>},
        {"title", appendLinkText<&LinkDetails::title>},
        {"attribute", appendAttribute},
        {"descriptor", appendMediaText<&LinkDetails::descriptor>},
        {"alt", appendMediaText<&LinkDetails::alt>},
        {"download", appendDownload},
        {"shadow", appendInShadowTree},
        {"depth", appendDepth},
        {"from", appendFrom},
    };
    return fields;
}

} // namespace anchortrawler::companion
