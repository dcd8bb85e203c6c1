#include "shell/resources/MakerSettings.h"
#include "support/QtTestMain.h"
#include "versioninfo/ProgramFileVersion.h"
#include "versioninfo/VersionRecordLayout.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>

using namespace anchortrawler;
using namespace anchortrawler::versioninfo;
namespace maker = anchortrawler::shell::maker;

namespace {

const QString kProgramPath = QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH);

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void putWord(QByteArray &bytes, qsizetype at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Where the record starts in the program's bytes: its signature and structure version, with the
// string table's name where it belongs.
qsizetype recordOffset(const QByteArray &program) {
    QByteArray start(8, '\0');
    putWord(start, layout::wordOffset(layout::kSignatureWord), layout::kSignature, layout::kWordSize);
    putWord(start, layout::wordOffset(layout::kStructVersionWord), layout::kStructVersion, layout::kWordSize);
    for (qsizetype at = program.indexOf(start); at >= 0; at = program.indexOf(start, at + 1)) {
        if (program.mid(at + layout::kTableNameOffset, layout::kTableNameSize) == layout::kTableName)
            return at;
    }
    return -1;
}

} // namespace

class tst_VersionInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void programRecord();

    void unreadableFiles_data();
    void unreadableFiles();

private:
    QByteArray m_program;
    qsizetype m_record = -1;
};

void tst_VersionInfo::initTestCase() {
    m_program = readFile(kProgramPath);
    QVERIFY2(!m_program.isEmpty(), qPrintable(kProgramPath));
    m_record = recordOffset(m_program);
    QVERIFY(m_record > 0);
}

void tst_VersionInfo::programRecord() {
    VersionRecord record;
    QVERIFY(readVersionRecord(kProgramPath.toStdString(), record));

    QCOMPARE(record.fileVersion.major, 1);
    QCOMPARE(record.fileVersion.minor, 0);
    QCOMPARE(record.fileVersion.release, 6933);
    QCOMPARE(record.fileVersion.build, 38902);
    QCOMPARE(record.fileVersion.toString(), std::string("1.0.6933.38902"));
    QCOMPARE(record.productVersion.toString(), std::string("1.0.0.0"));

    const std::string legal = std::string("© 2018 ") + maker::kWebPage;
    const std::map<std::string, std::string> expected = {
        {"CompanyName", maker::kName},
        {"FileDescription", "Anchortrawler - граббер всех ссылок с web-страницы"},
        {"FileVersion", "1.0.0.10"},
        {"InternalName", "Anchortrawler"},
        {"LegalCopyright", legal},
        {"LegalTrademarks", legal},
        {"OriginalFilename", "Anchortrawler.exe"},
        {"ProgramID", "example.anchortrawler"},
        {"ProductName", "Anchortrawler"},
        {"ProductVersion", "1.0.0.0"},
        {"Comments", legal},
    };
    QCOMPARE(record.strings, expected);

    // The fixed part: no flags, an application, English (United States) with code page 1252.
    auto word = [this](layout::Word index) {
        std::uint32_t value = 0;
        std::memcpy(&value, m_program.constData() + m_record + layout::wordOffset(index), layout::kWordSize);
        return value;
    };
    QCOMPARE(word(layout::kFileFlagsWord), 0u);
    QCOMPARE(word(layout::kFileTypeWord), 1u); // application
    QCOMPARE(word(layout::kTranslationWord), 0x040904E4u);
}

using Garble = std::function<QByteArray(const QByteArray &program, qsizetype record)>;
Q_DECLARE_METATYPE(Garble)

void tst_VersionInfo::unreadableFiles_data() {
    QTest::addColumn<Garble>("garble");

    auto truncatedTo = [](qsizetype size) {
        return Garble([size](const QByteArray &program, qsizetype) { return program.left(size); });
    };
    auto patched = [](std::function<void(QByteArray &, qsizetype)> patch) {
        return Garble([patch](const QByteArray &program, qsizetype record) {
            QByteArray copy = program;
            patch(copy, record);
            return copy;
        });
    };

    QTest::newRow("empty file") << truncatedTo(0);
    QTest::newRow("magic only") << truncatedTo(4);
    QTest::newRow("header cut short") << truncatedTo(63);
    QTest::newRow("header only") << truncatedTo(64);
    QTest::newRow("half the file") << Garble(
        [](const QByteArray &p, qsizetype) { return p.left(p.size() / 2); });
    QTest::newRow("last byte missing")
        << Garble([](const QByteArray &p, qsizetype) { return p.left(p.size() - 1); });
    QTest::newRow("cut inside the record")
        << Garble([](const QByteArray &p, qsizetype r) { return p.left(r + layout::kTableNameOffset); });
    QTest::newRow("plain text") << Garble([](const QByteArray &, qsizetype) {
        return QByteArray("This is not a program file.\n").repeated(100);
    });
    QTest::newRow("32-bit class") << patched([](QByteArray &p, qsizetype) { p[4] = 1; });
    QTest::newRow("big-endian data") << patched([](QByteArray &p, qsizetype) { p[5] = 2; });
    QTest::newRow("section headers past the end") << patched(
        [](QByteArray &p, qsizetype) { putWord(p, 0x28, static_cast<std::uint64_t>(p.size()) + 4096, 8); });
    QTest::newRow("section headers at the largest offset")
        << patched([](QByteArray &p, qsizetype) { putWord(p, 0x28, ~std::uint64_t(0) - 8, 8); });
    QTest::newRow("huge section count")
        << patched([](QByteArray &p, qsizetype) { putWord(p, 0x3C, 0xFFFE, 2); });
    QTest::newRow("name table index out of range")
        << patched([](QByteArray &p, qsizetype) { putWord(p, 0x3E, 0xFFF0, 2); });
}

void tst_VersionInfo::unreadableFiles() {
    QFETCH(Garble, garble);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("garbled"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QByteArray bytes = garble(m_program, m_record);
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    VersionRecord record;
    record.fileVersion.major = 7;
    record.strings["untouched"] = "yes";
    QVERIFY(!readVersionRecord(path.toStdString(), record));
    // A failed read leaves the caller's record as it was.
    QCOMPARE(record.fileVersion.major, 7);
    QCOMPARE(record.strings.size(), std::size_t(1));
}

ANCHORTRAWLER_QTEST_MAIN(tst_VersionInfo)

#include "tst_VersionInfo.moc"
