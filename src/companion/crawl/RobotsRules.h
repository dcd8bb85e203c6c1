#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace anchortrawler::companion::crawl {

// A host's robots.txt as RFC 9309 reads it, for one product token: the groups that name the token
// (without regard to case) or, when none does, those for "*"; within them the longest matching
// pattern decides, and Allow wins a tie. Patterns take "*" for any characters and a final "$" for
// the end. A file that could not be had is "allow all" or "disallow all" as the RFC says.
class RobotsRules {
public:
    static RobotsRules allowAll();
    static RobotsRules disallowAll();
    static RobotsRules parse(const QString &text, const QString &productToken);

    // `pathAndQuery` as a crawl address spells it ("/a/b?c").
    bool allows(const QString &pathAndQuery) const;
    // The sitemaps the file names, whatever group they stand in.
    const QStringList &sitemaps() const { return m_sitemaps; }

private:
    struct Rule {
        QString pattern;
        bool allow = false;
    };

    std::vector<Rule> m_rules;
    QStringList m_sitemaps;
    bool m_disallowAll = false;
};

} // namespace anchortrawler::companion::crawl
