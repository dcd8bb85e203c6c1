#pragma once

#include "companion/crawl/CrawlFrontier.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace anchortrawler::companion::crawl {

// What a crawl keeps between runs in its --state file: which crawl it is (a fingerprint of its
// seeds and bounds), the pages already printed, how many failed, the seen and landed sets, the
// scope's roots, every entry not yet printed in its order, and the addresses found but not yet
// taken in (a sitemap still to read among them, with depth -1). The text ends with a checksum of what comes
// before it, so a file cut short or changed is told apart from a crawl's own.
struct CrawlStateRead;

struct CrawlState {
    QByteArray fingerprint;
    std::size_t printed = 0; // also the index of the first entry held
    std::size_t failed = 0;
    QSet<QString> seen;
    QSet<QString> landed;
    QSet<QString> roots;
    std::vector<CrawlEntry> held;
    std::vector<CrawlEntry> pending;

    QByteArray toText() const;
    static CrawlStateRead fromText(const QByteArray &text);

    // Replaces `path` whole or not at all; empty on success, otherwise why it failed.
    QString writeTo(const QString &path) const;
};

struct CrawlStateRead {
    enum class Outcome { Read, NotAState, Damaged };
    Outcome outcome = Outcome::NotAState;
    CrawlState state;
    QString problem; // for Damaged: what is wrong, a few words
};

// The fingerprint of a crawl: the same for the same seeds and bounds, in any run.
QByteArray crawlFingerprint(const QStringList &seeds, const QStringList &bounds);

} // namespace anchortrawler::companion::crawl
