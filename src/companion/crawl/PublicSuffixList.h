#pragma once

#include <QSet>
#include <QString>
#include <optional>

namespace anchortrawler::companion::crawl {

// The public suffix list (Debian's publicsuffix package), read at run time so that it follows the
// package's updates; its rules, wildcards and exceptions give a host's registrable domain. Qt Core's
// own copy of the list is private API, and a list written into the program would go stale.
class PublicSuffixList {
public:
    static constexpr const char *kDebianPath = "/usr/share/publicsuffix/public_suffix_list.dat";

    // The list in its published text form.
    static PublicSuffixList fromText(const QString &text);
    // Empty with `error` set when the file cannot be read.
    static std::optional<PublicSuffixList> load(const QString &path, QString &error);

    // The public suffix plus one label ("example.co.uk" for "www.example.co.uk"); the host itself
    // for an IP address, a host that is a public suffix, or one of a single label.
    QString registrableDomain(const QString &host) const;

private:
    QSet<QString> m_rules;
    QSet<QString> m_wildcards;  // "*.ck" kept as "ck"
    QSet<QString> m_exceptions; // "!www.ck" kept as "www.ck"
};

} // namespace anchortrawler::companion::crawl
