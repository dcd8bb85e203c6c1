#include "shell/desktop/MessageBoxes.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"
#include "storage/TextEncoding.h"
#include "support/QtTestMain.h"
#include "support/WorkingFolderTestCase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/stat.h>

using namespace anchortrawler;
using shell::TForm1;

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::vector<std::u16string> toLines(const QStringList &lines) {
    std::vector<std::u16string> result;
    for (const QString &line : lines) {
        result.push_back(line.toStdU16String());
    }
    return result;
}

// The bytes the list's text takes in the process's character set: a UTF-8 set gets its byte-order
// mark; the rows below use ASCII only, so any other set gives the same bytes without one.
QByteArray inLocaleCodeset(const QByteArray &ascii) {
    return storage::isUtf8Codeset(storage::userCodeset()) ? QByteArray("\xEF\xBB\xBF") + ascii : ascii;
}

} // namespace

class tst_Save : public testsupport::WorkingFolderTestCase {
    Q_OBJECT

private slots:
    void savedBytes_data();
    void savedBytes();
    void failingSaveKeepsTheWindowOpen_data();
    void failingSaveKeepsTheWindowOpen();
    void gatheredLinkIsOneLine_data();
    void gatheredLinkIsOneLine();
};

void tst_Save::savedBytes_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("earlierFile");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("empty list") << QStringList() << QByteArray() << QByteArray();
    QTest::newRow("empty list replaces an earlier file")
        << QStringList() << QByteArray("old contents\r\n") << QByteArray();
    QTest::newRow("three lines") << QStringList{QStringLiteral("-------------- 01.02.2026 10:11:12"),
                                                QStringLiteral("http://example.test/a"),
                                                QStringLiteral("mailto:x@example.test")}
                                 << QByteArray()
                                 << QByteArray(
                                        "-------------- 01.02.2026 10:11:12\r\nhttp://example.test/a\r\n"
                                        "mailto:x@example.test\r\n");
    QTest::newRow("empty lines and a shorter file than before")
        << QStringList{QString(), QStringLiteral("b")} << QByteArray("a much longer earlier file\r\n")
        << QByteArray("\r\nb\r\n");
}

void tst_Save::savedBytes() {
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, earlierFile);
    QFETCH(QByteArray, expected);

    if (!earlierFile.isNull()) {
        QVERIFY(writeFile(QStringLiteral("links.txt"), earlierFile));
    }
    TForm1 form;
    form.show();
    form.txtLinks->appendLines(toLines(lines));
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(readAll(m_folder->filePath(QStringLiteral("links.txt"))), inLocaleCodeset(expected));
    QVERIFY(m_folder->boxes().isEmpty());
}

void tst_Save::gatheredLinkIsOneLine_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("line feed") << QStringLiteral("http://h:99999/a\nb")
                               << QByteArray("http://h:99999/a%0Ab\r\n");
    QTest::newRow("CR LF and a first space")
        << QStringLiteral("http://h:99999/\r\n out=x") << QByteArray("http://h:99999/%0D%0A out=x\r\n");
    QTest::newRow("space first") << QStringLiteral(" out=x") << QByteArray("%20out=x\r\n");
    QTest::newRow("NUL, NEL and separators") << QString::fromUtf16(u"a\0b\u0085c\u2028d\u2029", 8)
                                             << QByteArray("a%00b%C2%85c%E2%80%A8d%E2%80%A9\r\n");
    QTest::newRow("plain link unchanged")
        << QStringLiteral("http://example.test/a b") << QByteArray("http://example.test/a b\r\n");
}

// An address the URL parser rejected is read as the page wrote it (as newer engines do); a gathered
// link is still one line of the list and of links.txt.
void tst_Save::gatheredLinkIsOneLine() {
    QFETCH(QString, link);
    QFETCH(QByteArray, expected);
    TForm1 form;
    form.show();
    form.txtLinks->appendLines({link.toStdU16String()});
    QCOMPARE(form.txtLinks->linkList().lineCount(), std::size_t(1));
    QVERIFY(form.close());
    QCOMPARE(readAll(m_folder->filePath(QStringLiteral("links.txt"))), inLocaleCodeset(expected));
}

void tst_Save::failingSaveKeepsTheWindowOpen_data() {
    QTest::addColumn<bool>("asDirectory");
    QTest::newRow("links.txt is a directory") << true;
    QTest::newRow("links.txt is marked read-only") << false;
}

void tst_Save::failingSaveKeepsTheWindowOpen() {
    QFETCH(bool, asDirectory);
    const QString path = QDir::current().absoluteFilePath(QStringLiteral("links.txt"));
    if (asDirectory) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QVERIFY(writeFile(path, "earlier\r\n"));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
    }

    TForm1 form;
    form.show();
    form.txtLinks->appendLines(toLines({QStringLiteral("one"), QStringLiteral("two")}));

    for (int attempt = 1; attempt <= 2; ++attempt) {
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(m_folder->boxes().size(), attempt);
        const auto &box = m_folder->boxes().last();
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(box.text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(path)),
                 qPrintable(box.text));
        QVERIFY(box.text.endsWith(QLatin1Char('.')));
        QCOMPARE(form.txtLinks->linkList().lineCount(), std::size_t(2));
    }
    if (!asDirectory) {
        QCOMPARE(readAll(path), QByteArray("earlier\r\n"));
    }

    // Once the cause is gone, the next close saves everything.
    if (asDirectory) {
        QVERIFY(QDir().rmdir(path));
    } else {
        QVERIFY(QFile::remove(path));
    }
    form.txtLinks->appendLines(toLines({QStringLiteral("three")}));
    QVERIFY(form.close());
    QCOMPARE(m_folder->boxes().size(), 2);
    QCOMPARE(readAll(path), inLocaleCodeset("one\r\ntwo\r\nthree\r\n"));
}

ANCHORTRAWLER_QTEST_MAIN(tst_Save)
#include "tst_Save.moc"
