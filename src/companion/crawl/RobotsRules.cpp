/*
 * Reads a robots.txt into the rules for one product token and answers for each path whether they
 * allow it. parse() first collects all groups, since only the complete file shows whether the
 * token is named, and then joins the rules of the groups that apply. Patterns are normalised once
 * while parsing, so allows() can compare them with a crawl address character by character. With no
 * rules, as from allowAll(), everything is allowed.
 */
#include "companion/crawl/RobotsRules.h"

#include <QByteArray>

namespace anchortrawler::companion::crawl {

namespace {

// A pattern in the form a crawl address has: non-ASCII characters percent-encoded, escapes of
// unreserved characters decoded and the others in upper case, "*" and "$" kept as they are.
QString normalisedPattern(const QString &pattern) {
    // QUrl::toPercentEncoding would encode the escapes' own "%" again.
    QByteArray encoded;
    // Works on the UTF-8 bytes, so "é" becomes "%C3%A9", while an existing "%" passes unchanged to
    // the second loop.
    for (const char c : pattern.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7f)
            encoded += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        else
            encoded += c;
    }
    QString out;
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        // "%7e" turns into "~", but "%2f" only into "%2F", which keeps an escaped slash different
        // from a real one. A "%" without two hex digits after it stays as it is.
        if (c == '%' && i + 2 < encoded.size()) {
            bool ok = false;
            const int value = encoded.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                const auto ch = static_cast<char>(value);
                const bool unreserved = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') ||
                                        (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '_' ||
                                        ch == '~';
                out += unreserved ? QString(QLatin1Char(ch))
                                  : QLatin1Char('%') + QString::fromLatin1(encoded.mid(i + 1, 2)).toUpper();
                i += 2;
                continue;
            }
        }
        out += QLatin1Char(c);
    }
    return out;
}

// Whether `pattern` matches the start of `path` (all of it, with a final "$").
bool matches(QStringView pattern, QStringView path) {
    const bool anchored = pattern.endsWith(QLatin1Char('$'));
    if (anchored)
        pattern.chop(1);
    // Greedy matching with backtracking to the last "*", linear in practice.
    qsizetype p = 0;
    // `p` and `s` are the next places to compare in the pattern and the path. `starAt` is the last
    // "*" met, -1 before the first, and `starMatch` the place in the path where the text that
    // follows it is being tried.
    qsizetype s = 0;
    qsizetype starAt = -1;
    qsizetype starMatch = 0;
    while (true) {
        // An anchored pattern that is used up before the path has ended does not fail yet: it goes
        // on to the retry below.
        if (p == pattern.size()) {
            if (!anchored || s == path.size())
                return true;
        } else if (pattern[p] == QLatin1Char('*')) {
            // The star first stands for nothing and grows only when what follows does not fit.
            starAt = p++;
            starMatch = s;
            continue;
        } else if (s < path.size() && pattern[p] == path[s]) {
            ++p;
            ++s;
            continue;
        }
        if (starAt < 0 || starMatch >= path.size())
            return false;
        p = starAt + 1;
        s = ++starMatch;
    }
}

} // namespace

RobotsRules RobotsRules::allowAll() {
    return {};
}

RobotsRules RobotsRules::disallowAll() {
    RobotsRules rules;
    rules.m_disallowAll = true;
    return rules;
}

RobotsRules RobotsRules::parse(const QString &text, const QString &productToken) {
    struct Group {
        QStringList agents;
        std::vector<Rule> rules;
    };
    std::vector<Group> groups;
    RobotsRules result;
    bool inAgentLines = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        const qsizetype comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        // Only the first colon splits the line, so the one in a sitemap's "https:" stays in the
        // value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed().toLower();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("user-agent")) {
            // User-agent lines in a row share one group; one that follows a rule opens a new
            // group.
            if (!inAgentLines)
                groups.emplace_back();
            inAgentLines = true;
            groups.back().agents << value.toLower();
            continue;
        }
        // Leaves `inAgentLines` alone, so a sitemap line between two user-agent lines does not
        // split their group.
        if (key == QLatin1String("sitemap")) {
            result.m_sitemaps << value;
            continue;
        }
        const bool allow = key == QLatin1String("allow");
        if (!allow && key != QLatin1String("disallow"))
            continue;
        // Set before the check for an empty value, because an empty Disallow also ends the run of
        // user-agent lines.
        inAgentLines = false;
        // Rules before any user-agent line belong to no group; an empty Disallow allows all.
        if (groups.empty() || value.isEmpty())
            continue;
        groups.back().rules.push_back({normalisedPattern(value), allow});
    }
    const QString token = productToken.toLower();
    bool tokenNamed = false;
    // A group that names the token shuts out those for "*" even when it has no rules, and then
    // everything is allowed.
    for (const Group &group : groups)
        tokenNamed = tokenNamed || group.agents.contains(token);
    const QString wanted = tokenNamed ? token : QStringLiteral("*");
    for (const Group &group : groups) {
        if (group.agents.contains(wanted))
            result.m_rules.insert(result.m_rules.end(), group.rules.begin(), group.rules.end());
    }
    return result;
}

bool RobotsRules::allows(const QString &pathAndQuery) const {
    if (pathAndQuery == QLatin1String("/robots.txt"))
        return true;
    if (m_disallowAll)
        return false;
    // With -1 any match beats no match. For "/a/b/c", "Allow: /a/b" (length 4) wins over
    // "Disallow: /a" (length 2), in whichever order they stand. "*", "$" and escapes count towards
    // the length.
    qsizetype longest = -1;
    bool allowed = true;
    for (const Rule &rule : m_rules) {
        if (!matches(rule.pattern, pathAndQuery))
            continue;
        const qsizetype length = rule.pattern.size();
        if (length > longest || (length == longest && rule.allow)) {
            longest = length;
            allowed = rule.allow;
        }
    }
    return allowed;
}

} // namespace anchortrawler::companion::crawl
