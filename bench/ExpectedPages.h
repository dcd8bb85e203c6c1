#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace anchortrawler::bench {

// One page the page server serves, with the links each gathering button must append for it, as the
// server wrote them into its folder of expected lists.
struct PageInfo {
    QString name;
    QString path;
    int frames = 0;
    QStringList pageLinks; // what cmdGetLinks must append
    QStringList allLinks;  // what cmdGetFrameLinks must append
};

// Every page listed in `expectedDir`/pages.tsv, in its order; throws std::runtime_error on a file
// that is missing or malformed.
std::vector<PageInfo> readPages(const QString &expectedDir);

// The page named `name`; throws std::runtime_error when there is none.
PageInfo findPage(const QString &expectedDir, const QString &name);

} // namespace anchortrawler::bench
