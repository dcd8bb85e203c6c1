#include "ExpectedPages.h"

#include <QFile>
#include <stdexcept>
#include <utility>

namespace anchortrawler::bench {

namespace {

QStringList readLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    lines.removeLast();
    return lines;
}

// Read in small pieces, so that counting leaves no large freed block in the job's heap.
int countLines(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    char piece[16384];
    int lines = 0;
    qint64 got = 0;
    while ((got = file.read(piece, sizeof piece)) > 0) {
        for (qint64 i = 0; i < got; ++i)
            lines += piece[i] == '\n' ? 1 : 0;
    }
    if (got < 0)
        throw std::runtime_error("cannot read " + path.toStdString());
    return lines;
}

} // namespace

std::vector<PageInfo> readPages(const QString &expectedDir) {
    std::vector<PageInfo> pages;
    for (const QString &row : readLines(expectedDir + QStringLiteral("/pages.tsv"))) {
        const QStringList fields = row.split(QLatin1Char('\t'));
        if (fields.size() != 3)
            throw std::runtime_error("pages.tsv: bad row " + row.toStdString());
        PageInfo page;
        page.name = fields[0];
        page.path = fields[1];
        page.frames = fields[2].toInt();
        page.pageLinksFile = expectedDir + QLatin1Char('/') + page.name + QStringLiteral(".links.txt");
        page.allLinksFile = expectedDir + QLatin1Char('/') + page.name + QStringLiteral(".frames.txt");
        pages.push_back(std::move(page));
    }
    return pages;
}

PageInfo findPage(const QString &expectedDir, const QString &name) {
    for (PageInfo &page : readPages(expectedDir)) {
        if (page.name == name) {
            page.pageLinkCount = countLines(page.pageLinksFile);
            page.allLinkCount = countLines(page.allLinksFile);
            return std::move(page);
        }
    }
    throw std::runtime_error("unknown page " + name.toStdString());
}

QStringList readExpectedLinks(const QString &file) {
    return readLines(file);
}

} // namespace anchortrawler::bench
