#pragma once

#include "companion/core/DumpedPage.h"
#include "companion/crawl/PublicSuffixList.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace anchortrawler::companion {

// Which lines of a page's block go out. Every filter is off by default: then a block keeps every
// link, in page order.
struct LinkFilterOptions {
    enum class Uniqueness { Off, Page, Run };

    Uniqueness unique = Uniqueness::Off; // each address once per page, or once in the whole run
    bool noFragment = false;             // the "#..." part dropped
    bool sameHost = false;               // only addresses on the host of the page's own address
    bool sameSite = false;               // only those on its site (its registrable domain)
    QList<QRegularExpression> match;     // kept when one of them matches (all kept when none given)
    QList<QRegularExpression> exclude;   // dropped when one of them matches
    QStringList extensions;              // lower-case, without the dot; empty: any
    // What --same-site tells sites by: Debian's list, which the crawl's scope reads too.
    std::shared_ptr<const crawl::PublicSuffixList> suffixList;

    bool any() const;
};

// Applies the filters to each page's lines, in this order: the fragment dropped, the host or site,
// the extension, --match, --exclude, and last uniqueness, so that a line a filter drops never holds
// the place of one that follows. The header line is no line of the page's and stays. A filter of the
// run (`Uniqueness::Run`) must see the pages in the order they go out.
// Sites are told by the public suffix list: a rule of two labels would take every "co.uk" address
// for one site.
class LinkFilter {
public:
    explicit LinkFilter(LinkFilterOptions options);

    void apply(DumpedPage &page);

private:
    bool keeps(const DumpedLink &link, const std::u16string &pageHost, const QString &pageSite);
    const QString &siteOf(std::u16string_view host);
    bool hasExtension(std::u16string_view address) const;

    LinkFilterOptions m_options;
    std::unordered_set<std::u16string> m_seenInRun;
    std::unordered_map<std::u16string, QString> m_sites;
};

} // namespace anchortrawler::companion
