#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace anchortrawler::bench {

// One page the page server serves, with the links each gathering button must append for it, as the
// server wrote them into its folder of expected lists. A job holds only the counts while the window
// runs and reads a list when it checks the saved file, after the window has closed: the lists of a
// big page are tens of megabytes in the job's own process, which the job's memory figures would
// otherwise count as the program's.
struct PageInfo {
    QString name;
    QString path;
    int frames = 0;
    QString pageLinksFile; // what cmdGetLinks must append, one link a line
    QString allLinksFile;  // what cmdGetFrameLinks must append
    int pageLinkCount = 0;
    int allLinkCount = 0;
};

// Every page listed in `expectedDir`/pages.tsv, in its order; throws std::runtime_error on a file
// that is missing or malformed.
std::vector<PageInfo> readPages(const QString &expectedDir);

// The page named `name`; throws std::runtime_error when there is none.
PageInfo findPage(const QString &expectedDir, const QString &name);

// The lines of an expected list; throws std::runtime_error when it cannot be read.
QStringList readExpectedLinks(const QString &file);

} // namespace anchortrawler::bench
