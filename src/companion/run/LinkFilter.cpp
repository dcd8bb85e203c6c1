/*
 * Drops unwanted links from a page's block in place. apply() works out the page's host and site
 * once, then puts each link through keeps() and, if it passes, through the set of addresses
 * already seen. Two things outlive a page: m_seenInRun, which makes the outcome depend on the
 * order of the calls, and m_sites, a cache of sites already looked up.
 */
#include "companion/run/LinkFilter.h"

#include "companion/core/AddressParts.h"

#include <QStringView>
#include <algorithm>
#include <utility>

namespace anchortrawler::companion {

namespace {

// Folds `text` alone, so `lowerCase` must be lower-case already: "PDF" in an address equals a
// wanted "pdf", but nothing equals a wanted "PDF". Letters outside A to Z compare as they are.
bool equalIgnoringAsciiCase(std::u16string_view text, const QString &lowerCase) {
    if (text.size() != static_cast<std::size_t>(lowerCase.size()))
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != lowerCase.at(static_cast<qsizetype>(i)).unicode())
            return false;
    }
    return true;
}

// match() searches the whole address for a hit, so a pattern that must cover all of it has to
// carry its own anchors.
bool anyMatches(const QList<QRegularExpression> &patterns, std::u16string_view address) {
    const QStringView subject(address.data(), static_cast<qsizetype>(address.size()));
    return std::any_of(patterns.begin(), patterns.end(), [subject](const QRegularExpression &pattern) {
        return pattern.match(subject).hasMatch();
    });
}

} // namespace

bool LinkFilterOptions::any() const {
    return unique != Uniqueness::Off || noFragment || sameHost || sameSite || !match.isEmpty() ||
           !exclude.isEmpty() || !extensions.isEmpty();
}

LinkFilter::LinkFilter(LinkFilterOptions options)
    : m_options(std::move(options)) {
    for (QRegularExpression &pattern : m_options.match)
        pattern.optimize();
    for (QRegularExpression &pattern : m_options.exclude)
        pattern.optimize();
}

// The returned reference survives later insertions, as an unordered_map does not move its elements
// when it rehashes.
const QString &LinkFilter::siteOf(std::u16string_view host) {
    const std::u16string key(host);
    if (const auto found = m_sites.find(key); found != m_sites.end())
        return found->second;
    const QString text = QString::fromStdU16String(key);
    // Without a list every host is a site of its own.
    return m_sites.emplace(key, m_options.suffixList ? m_options.suffixList->registrableDomain(text) : text)
        .first->second;
}

bool LinkFilter::hasExtension(std::u16string_view address) const {
    const std::u16string_view extension = AddressParts::of(address).extension();
    // An address without an extension fails the filter, whatever extensions are wanted.
    if (extension.empty())
        return false;
    return std::any_of(
        m_options.extensions.begin(), m_options.extensions.end(),
        [extension](const QString &wanted) { return equalIgnoringAsciiCase(extension, wanted); });
}

bool LinkFilter::keeps(const DumpedLink &link, const std::u16string &pageHost, const QString &pageSite) {
    const std::u16string_view address = link.url;
    if (m_options.sameHost || m_options.sameSite) {
        const std::u16string_view host = AddressParts::of(address).host;
        if (m_options.sameHost && host != pageHost)
            return false;
        if (m_options.sameSite && host != pageHost &&
            (host.empty() || pageHost.empty() || siteOf(host) != pageSite))
            return false;
    }
    if (!m_options.extensions.isEmpty() && !hasExtension(address))
        return false;
    if (!m_options.match.isEmpty() && !anyMatches(m_options.match, address))
        return false;
    if (!m_options.exclude.isEmpty() && anyMatches(m_options.exclude, address))
        return false;
    return true;
}

void LinkFilter::apply(DumpedPage &page) {
    if (!m_options.any())
        return;
    const std::u16string pageHost(AddressParts::of(page.page).host);
    // Left empty when the page has no host; keeps() tests pageHost first, so the empty site is
    // never compared.
    const QString pageSite = m_options.sameSite && !pageHost.empty() ? siteOf(pageHost) : QString();
    std::unordered_set<std::u16string> seenInPage;
    if (m_options.unique != LinkFilterOptions::Uniqueness::Off)
        (m_options.unique == LinkFilterOptions::Uniqueness::Run ? m_seenInRun : seenInPage)
            .reserve(m_seenInRun.size() + page.links.size());
    std::unordered_set<std::u16string> &seen =
        m_options.unique == LinkFilterOptions::Uniqueness::Run ? m_seenInRun : seenInPage;
    std::size_t kept = 0;
    for (DumpedLink &link : page.links) {
        // Cut before the tests and the seen set, so that two links differing only in their
        // fragment count as one address.
        if (m_options.noFragment)
            link.url.resize(AddressParts::of(link.url).fragmentStart);
        if (!keeps(link, pageHost, pageSite))
            continue;
        if (m_options.unique != LinkFilterOptions::Uniqueness::Off && !seen.insert(link.url).second)
            continue;
        // Survivors close the gaps: of links 0, 1 and 2 with 1 dropped, 2 moves to place 1 and
        // resize(2) cuts the tail. A link already in its place is skipped, since moving it onto
        // itself could empty its strings.
        if (&page.links[kept] != &link)
            page.links[kept] = std::move(link);
        ++kept;
    }
    page.links.resize(kept);
}

} // namespace anchortrawler::companion
