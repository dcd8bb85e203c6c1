#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace anchortrawler::companion {

// Where a document sits in its page's frame tree: the index of each frame on the way down from the
// top document, which has the empty path.
using FramePath = std::vector<int>;

// What a link or a media address says and is, beyond its address: read only for JSON.
struct LinkDetails {
    LinkDetails() = default;
    LinkDetails(std::u16string text, std::u16string tag, std::u16string rel, std::u16string title,
                std::optional<std::u16string> download, bool inShadowTree)
        : text(std::move(text))
        , tag(std::move(tag))
        , rel(std::move(rel))
        , title(std::move(title))
        , download(std::move(download))
        , inShadowTree(inShadowTree) {}

    std::u16string text; // as a person reads it, white space collapsed, at most 1,000 characters
    std::u16string tag;  // "a" or "area"
    std::u16string rel;
    std::u16string title;
    std::optional<std::u16string> download; // absent: no download attribute
    bool inShadowTree = false;
    // A media address (text, rel and title empty): the attribute it came from ("src", "srcset",
    // "currentSrc"...), empty for a link; its srcset descriptor and its element's alt text.
    std::u16string attribute;
    std::optional<std::u16string> descriptor;
    std::optional<std::u16string> alt;

    bool isMedia() const { return !attribute.empty(); }
};

struct DumpedLink {
    DumpedLink() = default;
    DumpedLink(std::u16string url, FramePath frame, std::u16string frameUrl,
               std::optional<LinkDetails> details = std::nullopt)
        : url(std::move(url))
        , frame(std::move(frame))
        , frameUrl(std::move(frameUrl))
        , details(std::move(details)) {}

    std::u16string url;
    FramePath frame;
    std::u16string frameUrl;
    std::optional<LinkDetails> details;
};

// Where a crawl found a page: its depth (the seeds are 0) and the page whose link led there (empty
// for a seed).
struct CrawlPlace {
    int depth = 0;
    std::u16string from;
};

// What one address gave: the top document's address once loaded, the run header line when asked
// for, and the links in the order they were gathered.
struct DumpedPage {
    std::u16string page;
    std::optional<std::u16string> header;
    std::vector<DumpedLink> links;
    std::optional<CrawlPlace> crawlPlace; // in a crawl only
};

} // namespace anchortrawler::companion
