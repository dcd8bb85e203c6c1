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
        page.pageLinks = readLines(expectedDir + QLatin1Char('/') + page.name + QStringLiteral(".links.txt"));
        page.allLinks = readLines(expectedDir + QLatin1Char('/') + page.name + QStringLiteral(".frames.txt"));
        pages.push_back(std::move(page));
    }
    return pages;
}

PageInfo findPage(const QString &expectedDir, const QString &name) {
    for (PageInfo &page : readPages(expectedDir)) {
        if (page.name == name)
            return std::move(page);
    }
    throw std::runtime_error("unknown page " + name.toStdString());
}

} // namespace anchortrawler::bench
