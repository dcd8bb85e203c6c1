/*
 * Writes a crawl's state as lines of text and reads it back, with a SHA-256 over the body as the
 * last line. Reading goes in the order of writing: the first line, the checksum, the fingerprint
 * and counts, three address sets, then two entry lists, each list behind a line with its length. A
 * change to the order or form of toText needs the same change in fromText. The first fault met
 * ends the reading with a few words on what is wrong, and the outcome becomes Read only once the
 * last line has been used up.
 */
#include "companion/crawl/CrawlState.h"

#include <QCryptographicHash>
#include <QList>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <tuple>

namespace anchortrawler::companion::crawl {

namespace {

constexpr char kFirstLine[] = "anchortrawler-dump crawl state 1";
constexpr char kChecksum[] = "checksum ";

QByteArray checksumOf(const QByteArray &body) {
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

void appendSet(QByteArray &out, const char *name, const QSet<QString> &set) {
    // Sorted, so that the same crawl writes the same file.
    QStringList sorted(set.begin(), set.end());
    sorted.sort();
    out += name + (' ' + QByteArray::number(sorted.size())) + '\n';
    for (const QString &address : sorted)
        out += address.toUtf8() + '\n';
}

void appendEntries(QByteArray &out, const char *name, const std::vector<CrawlEntry> &entries) {
    out += name + (' ' + QByteArray::number(static_cast<qulonglong>(entries.size()))) + '\n';
    for (const CrawlEntry &entry : entries)
        out += QByteArray::number(entry.depth) + ' ' + entry.address.toUtf8() + ' ' +
               (entry.from.isEmpty() ? QByteArray("-") : entry.from.toUtf8()) + '\n';
}

// Reads the lines one by one, with a count line before each list.
class LineReader {
public:
    explicit LineReader(QList<QByteArray> lines)
        : m_lines(std::move(lines)) {}

    bool next(QByteArray &line) {
        if (m_at >= m_lines.size())
            return false;
        line = m_lines[m_at++];
        return true;
    }
    // "name N", N returned.
    bool count(const char *name, std::size_t &out) {
        QByteArray line;
        // The space belongs to the test, so a longer name that starts the same is refused.
        if (!next(line) || !line.startsWith(QByteArray(name) + ' '))
            return false;
        bool ok = false;
        out = line.mid(qstrlen(name) + 1).toULongLong(&ok);
        return ok;
    }

private:
    QList<QByteArray> m_lines;
    qsizetype m_at = 0;
};

// An address in the file: a crawl key, which holds no white space or control character.
bool plausibleAddress(const QByteArray &line) {
    // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 character would be
    // negative there and count as control characters.
    return !line.isEmpty() && std::none_of(line.begin(), line.end(), [](char c) {
        return static_cast<unsigned char>(c) <= ' ' || c == '\x7f';
    });
}

} // namespace

QByteArray CrawlState::toText() const {
    QByteArray out = QByteArray(kFirstLine) + '\n';
    out += "fingerprint " + fingerprint + '\n';
    out += "printed " + QByteArray::number(static_cast<qulonglong>(printed)) + '\n';
    out += "failed " + QByteArray::number(static_cast<qulonglong>(failed)) + '\n';
    appendSet(out, "seen", seen);
    appendSet(out, "landed", landed);
    appendSet(out, "roots", roots);
    appendEntries(out, "frontier", held);
    appendEntries(out, "pending", pending);
    // The hash is taken before the line is appended, so it covers everything up to and including
    // the line feed in front of "checksum ".
    out += kChecksum + checksumOf(out) + '\n';
    return out;
}

CrawlStateRead CrawlState::fromText(const QByteArray &text) {
    CrawlStateRead read;
    // Only a wrong first line leaves the outcome at NotAState. From here on Damaged is the
    // standing answer, which the early returns rely on.
    if (!text.startsWith(QByteArray(kFirstLine) + '\n'))
        return read;
    read.outcome = CrawlStateRead::Outcome::Damaged;
    // The line feed in the search ties the word to the start of a line, and the last such line is
    // the one toText added.
    const qsizetype checksumAt = text.lastIndexOf(QByteArray("\n") + kChecksum);
    if (checksumAt < 0 || !text.endsWith('\n')) {
        read.problem = QStringLiteral("it is cut short");
        return read;
    }
    // Keeps the line feed before the checksum line, since toText hashed it too.
    const QByteArray body = text.left(checksumAt + 1);
    const QByteArray checksum = text.mid(checksumAt + 1 + qstrlen(kChecksum)).trimmed();
    if (checksum != checksumOf(body)) {
        read.problem = QStringLiteral("its checksum does not match what it holds");
        return read;
    }
    QList<QByteArray> lines = body.split('\n');
    lines.removeLast(); // after the last line feed
    LineReader reader(lines);
    QByteArray line;
    CrawlState &state = read.state;
    std::size_t count = 0;
    // Returns a copy of the result with the problem filled in. What was parsed so far stays in its
    // state, so a caller has to look at the outcome first.
    auto damaged = [&read](const QString &problem) {
        read.problem = problem;
        return read;
    };
    // Steps over the first line, which has been compared already.
    reader.next(line);
    if (!reader.next(line) || !line.startsWith("fingerprint "))
        return damaged(QStringLiteral("it has no fingerprint"));
    // 12 is the length of "fingerprint " with its space.
    state.fingerprint = line.mid(12);
    if (!reader.count("printed", state.printed) || !reader.count("failed", state.failed))
        return damaged(QStringLiteral("its counts are missing"));
    // The pairs hold pointers so that the loop fills the state itself, and their order is that of
    // toText.
    for (auto [name, set] : {std::pair{"seen", &state.seen}, std::pair{"landed", &state.landed},
                             std::pair{"roots", &state.roots}}) {
        if (!reader.count(name, count))
            return damaged(QStringLiteral("its %1 list is missing").arg(QLatin1String(name)));
        for (std::size_t i = 0; i < count; ++i) {
            if (!reader.next(line) || !plausibleAddress(line))
                return damaged(QStringLiteral("its %1 list is broken").arg(QLatin1String(name)));
            // The count is one of lines: a repeated address would leave the set smaller without
            // being an error.
            set->insert(QString::fromUtf8(line));
        }
    }
    // Only an address still to be taken in may be a sitemap.
    for (auto [name, entries, leastDepth] :
         {std::tuple{"frontier", &state.held, 0}, std::tuple{"pending", &state.pending, -1}}) {
        if (!reader.count(name, count))
            return damaged(QStringLiteral("its %1 list is missing").arg(QLatin1String(name)));
        for (std::size_t i = 0; i < count; ++i) {
            // A missing line gives no fields, and any number other than three leaves `ok` false,
            // so the test below stops before it reaches fields[1].
            const QList<QByteArray> fields = reader.next(line) ? line.split(' ') : QList<QByteArray>();
            bool ok = false;
            const int depth = fields.size() == 3 ? fields[0].toInt(&ok) : -2;
            if (!ok || depth < leastDepth || !plausibleAddress(fields[1]) || !plausibleAddress(fields[2]))
                return damaged(QStringLiteral("its %1 list is broken").arg(QLatin1String(name)));
            entries->push_back({QString::fromUtf8(fields[1]), depth,
                                fields[2] == "-" ? QString() : QString::fromUtf8(fields[2])});
        }
    }
    if (reader.next(line))
        return damaged(QStringLiteral("it holds more than a crawl writes"));
    read.outcome = CrawlStateRead::Outcome::Read;
    return read;
}

QString CrawlState::writeTo(const QString &path) const {
    // QSaveFile writes to a temporary file that commit() puts in place of `path`; a return before
    // that leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray text = toText();
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

QByteArray crawlFingerprint(const QStringList &seeds, const QStringList &bounds) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // A line feed ends each item and a zero byte each list, so an item that moves between the
    // lists changes the hash: seeds "a" and bounds "b" feed "a\n\0b\n\0", seeds "a" and "b" alone
    // "a\nb\n\0\0". The order of the items counts as well.
    for (const QStringList &list : {seeds, bounds}) {
        for (const QString &item : list) {
            hash.addData(item.toUtf8());
            hash.addData(QByteArrayView("\n", 1));
        }
        hash.addData(QByteArrayView("\0", 1));
    }
    return hash.result().toHex();
}

} // namespace anchortrawler::companion::crawl
