#include "shell/window/ListSaver.h"
#include "storage/FileWriting.h"
#include "support/FileBytes.h"
#include "support/QtTestMain.h"
#include "support/WorkingFolderTestCase.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTest>
#include <stdexcept>
#include <string>
#include <vector>

using anchortrawler::shell::ListSaver;
using anchortrawler::testsupport::readFileBytes;
using anchortrawler::testsupport::writeFileBytes;
namespace storage = anchortrawler::storage;

namespace {

// A list that grows between saves, and the reports handed out.
struct SavedList {
    std::string bytes;
    std::vector<std::string> reports;

    ListSaver saver(std::vector<std::string> folders) {
        return ListSaver([this] { return storage::contentOf(bytes); }, [folders] { return folders; },
                         [this](const std::string &line) { reports.push_back(line); });
    }
};

QStringList filesIn(const QString &folder) {
    return QDir(folder).entryList(QDir::Files);
}

} // namespace

class tst_ListSaver : public anchortrawler::testsupport::WorkingFolderTestCase {
    Q_OBJECT

private slots:
    void saveWritesTheListAsItIsNow();
    void saveThatFailsThrowsAndKeepsNothing();
    void rescue_data();
    void rescue();
};

void tst_ListSaver::saveWritesTheListAsItIsNow() {
    QVERIFY(writeFileBytes(QStringLiteral("links.txt"), "a much longer earlier file\r\n"));
    SavedList list;
    const ListSaver saver = list.saver({});
    list.bytes = "one\r\n";
    saver.save();
    QCOMPARE(readFileBytes(QStringLiteral("links.txt")), QByteArray("one\r\n"));
    list.bytes += "two\r\n";
    saver.save();
    QCOMPARE(readFileBytes(QStringLiteral("links.txt")), QByteArray("one\r\ntwo\r\n"));
    QVERIFY(list.reports.empty());
}

void tst_ListSaver::saveThatFailsThrowsAndKeepsNothing() {
    QVERIFY(QDir().mkdir(QStringLiteral("links.txt")));
    SavedList list;
    list.bytes = "kept\r\n";
    const QString rescueFolder = m_folder->filePath(QStringLiteral("rescue"));
    const ListSaver saver = list.saver({rescueFolder.toStdString()});
    try {
        saver.save();
        QFAIL("the save did not fail");
    } catch (const std::exception &error) {
        const QString text = QString::fromUtf8(error.what());
        QVERIFY2(text.startsWith(QStringLiteral("Cannot create file \"%1\"")
                                     .arg(QDir::current().absoluteFilePath(QStringLiteral("links.txt")))),
                 qPrintable(text));
    }
    // A failed save alone rescues nothing: the window stays open with its list.
    QVERIFY(QFileInfo(QStringLiteral("links.txt")).isDir());
    QVERIFY(!QFileInfo::exists(rescueFolder));
    QVERIFY(list.reports.empty());
}

void tst_ListSaver::rescue_data() {
    // Folders are named below the working folder; "blocked/..." lies below a file, so it cannot be made.
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<int>("takenBy"); // index into folders, -1: none
    QTest::newRow("the first folder takes it")
        << QStringList{QStringLiteral("state"), QStringLiteral("data")} << 0;
    QTest::newRow("the second, when the first cannot be made")
        << QStringList{QStringLiteral("blocked/state"), QStringLiteral("data")} << 1;
    QTest::newRow("no folder takes it: the list is lost")
        << QStringList{QStringLiteral("blocked/state"), QStringLiteral("blocked/data")} << -1;
    QTest::newRow("no folder at all") << QStringList() << -1;
}

void tst_ListSaver::rescue() {
    QFETCH(QStringList, folders);
    QFETCH(int, takenBy);
    QVERIFY(writeFileBytes(m_folder->filePath(QStringLiteral("blocked")), {}));
    std::vector<std::string> paths;
    for (const QString &folder : folders)
        paths.push_back(m_folder->filePath(folder).toStdString());
    SavedList list;
    list.bytes = "http://example.test/a\r\nsecond\r\n";
    const ListSaver saver = list.saver(paths);

    QCOMPARE(saver.rescue("Cannot create file \"links.txt\". Is a directory"), takenBy >= 0);
    QCOMPARE(list.reports.size(), std::size_t(1));
    const QString report = QString::fromStdString(list.reports.front());
    QVERIFY2(report.startsWith(QStringLiteral(
                 "anchortrawler: links.txt could not be saved (Cannot create file \"links.txt\". "
                 "Is a directory)")),
             qPrintable(report));
    if (takenBy < 0) {
        QVERIFY2(report.endsWith(QStringLiteral("; the list is lost")), qPrintable(report));
        return;
    }
    const QString folder = m_folder->filePath(folders.at(takenBy));
    const QStringList copies = filesIn(folder);
    QCOMPARE(copies.size(), 1);
    const QString copy = folder + QLatin1Char('/') + copies.first();
    QCOMPARE(readFileBytes(copy), QByteArray("http://example.test/a\r\nsecond\r\n"));
    QVERIFY2(report.endsWith(QStringLiteral("; the list is saved in ") + copy), qPrintable(report));
}

ANCHORTRAWLER_QTEST_MAIN(tst_ListSaver)
#include "tst_ListSaver.moc"
