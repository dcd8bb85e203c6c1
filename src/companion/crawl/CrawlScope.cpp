/*
 * Reduces each root to a text that depends on the scope kind, then tests addresses by comparing
 * them with these texts. The patterns are tried first, on the whole crawl key, and after that a
 * single fitting root is enough. Until addRoot has been called, no address is in scope.
 */
#include "companion/crawl/CrawlScope.h"

#include "companion/crawl/CrawlAddress.h"

#include <algorithm>
#include <utility>

namespace anchortrawler::companion::crawl {

CrawlScope::CrawlScope(ScopeKind kind, QRegularExpression match, QRegularExpression exclude,
                       PublicSuffixList suffixes)
    : m_kind(kind)
    , m_match(std::move(match))
    , m_exclude(std::move(exclude))
    , m_suffixes(std::move(suffixes)) {}

QString CrawlScope::rootOf(const QUrl &address) const {
    switch (m_kind) {
    case ScopeKind::Host:
        return hostOf(address);
    case ScopeKind::Site:
        return m_suffixes.registrableDomain(hostOf(address));
    case ScopeKind::Prefix: {
        const QString key = crawlKey(address.adjusted(QUrl::RemoveQuery));
        return key.left(key.lastIndexOf(QLatin1Char('/')) + 1);
    }
    }
    return {};
}

void CrawlScope::addRoot(const QUrl &root) {
    QString rootText = rootOf(root);
    if (std::find(m_roots.begin(), m_roots.end(), rootText) == m_roots.end())
        m_roots.push_back(std::move(rootText));
}

bool CrawlScope::contains(const QUrl &address) const {
    if (!address.isValid())
        return false;
    const QString key = crawlKey(address);
    // An empty or invalid pattern filters nothing.
    if (m_match.isValid() && !m_match.pattern().isEmpty() && !m_match.match(key).hasMatch())
        return false;
    if (m_exclude.isValid() && !m_exclude.pattern().isEmpty() && m_exclude.match(key).hasMatch())
        return false;
    const QString host = hostOf(address);
    return std::any_of(m_roots.begin(), m_roots.end(), [&](const QString &root) {
        switch (m_kind) {
        case ScopeKind::Host:
            return host == root;
        case ScopeKind::Site:
            // The dot keeps "notexample.org" out of the site "example.org".
            return host == root || host.endsWith(QLatin1Char('.') + root);
        // Cuts at the first colon only, so a port still has to match.
        case ScopeKind::Prefix:
            // The scheme may change from http to https and back; the rest must match.
            return key.section(QLatin1Char(':'), 1).startsWith(root.section(QLatin1Char(':'), 1));
        }
        return false;
    });
}

} // namespace anchortrawler::companion::crawl
