/*
 * Sorts the lines of a suffix list into plain rules, wildcards and exceptions, and looks up the
 * endings of a host in these three sets. The lookup goes from the whole host to its last label, so
 * the first hit is the longest suffix. The result is that suffix with one more label in front.
 */
#include "companion/crawl/PublicSuffixList.h"

#include <QFile>
#include <QStringList>
#include <QUrl>
#include <algorithm>

namespace anchortrawler::companion::crawl {

PublicSuffixList PublicSuffixList::fromText(const QString &text) {
    PublicSuffixList list;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        // A rule is the line's first word; comments start with "//".
        const QString line = rawLine.trimmed().section(QLatin1Char(' '), 0, 0);
        if (line.isEmpty() || line.startsWith(QLatin1String("//")))
            continue;
        // The names are stored in their ASCII (punycode) form, so an internationalised host is
        // found only when it is given in that form.
        if (line.startsWith(QLatin1String("*.")))
            list.m_wildcards.insert(QString::fromLatin1(QUrl::toAce(line.mid(2))));
        else if (line.startsWith(QLatin1Char('!')))
            list.m_exceptions.insert(QString::fromLatin1(QUrl::toAce(line.mid(1))));
        else
            list.m_rules.insert(QString::fromLatin1(QUrl::toAce(line)));
    }
    return list;
}

std::optional<PublicSuffixList> PublicSuffixList::load(const QString &path, QString &error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read the public suffix list %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    return fromText(QString::fromUtf8(file.readAll()));
}

QString PublicSuffixList::registrableDomain(const QString &host) const {
    const QString name = host.toLower();
    // An IPv6 address holds colons, an IPv4 one only digits and dots.
    const bool isAddress =
        name.contains(QLatin1Char(':')) ||
        std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
    if (name.isEmpty() || isAddress)
        return name;
    const QStringList labels = name.split(QLatin1Char('.'));
    // The longest suffix that a rule names is the public suffix; with no rule, its last label.
    qsizetype suffixLabels = 1;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QString candidate = labels.mid(i).join(QLatin1Char('.'));
        if (m_exceptions.contains(candidate)) {
            suffixLabels = labels.size() - i - 1;
            break;
        }
        const QString parent = labels.mid(i + 1).join(QLatin1Char('.'));
        // A wildcard stands for exactly one label: with "*.ck", the host "a.b.ck" hits at i = 1
        // with the parent "ck", which makes "b.ck" the suffix. The last label has no parent to
        // look up.
        if (m_rules.contains(candidate) || (i + 1 < labels.size() && m_wildcards.contains(parent))) {
            suffixLabels = labels.size() - i;
            break;
        }
    }
    // The host is a public suffix itself, with no label left to add.
    if (suffixLabels >= labels.size())
        return name;
    return labels.mid(labels.size() - suffixLabels - 1).join(QLatin1Char('.'));
}

} // namespace anchortrawler::companion::crawl
