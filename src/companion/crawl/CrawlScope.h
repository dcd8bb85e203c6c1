#pragma once

#include "companion/crawl/PublicSuffixList.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>
#include <vector>

namespace anchortrawler::companion::crawl {

enum class ScopeKind {
    Host,   // the seed's host
    Site,   // the seed's registrable domain and every host below it
    Prefix, // the seed's address up to its last "/"
};

// Which addresses a crawl follows: those within the scope of any of its roots (the seeds, and the
// address each seed landed on after its redirects), that match --scope-match when it is given and
// do not match --scope-exclude. Only http and https are ever in scope.
class CrawlScope {
public:
    CrawlScope(ScopeKind kind, QRegularExpression match, QRegularExpression exclude,
               PublicSuffixList suffixes = {});

    // A root: a seed, or where one landed. It must be a crawl address.
    void addRoot(const QUrl &root);
    bool contains(const QUrl &address) const;

private:
    QString rootOf(const QUrl &address) const;

    ScopeKind m_kind;
    QRegularExpression m_match;
    QRegularExpression m_exclude;
    PublicSuffixList m_suffixes;
    std::vector<QString> m_roots;
};

} // namespace anchortrawler::companion::crawl
