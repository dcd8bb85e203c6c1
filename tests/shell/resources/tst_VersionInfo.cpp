#include "shell/resources/MakerSettings.h"
#include "shell/resources/VersionInfo.h"
#include "support/QtTestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <functional>

using namespace anchortrawler::shell;

namespace {

const QString kProgramPath = QStringLiteral(ANCHORTRAWLER_PROGRAM_PATH);

QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Where the record starts in the program's bytes: its signature and structure version, with the
// string table's name where it belongs.
qsizetype recordOffset(const QByteArray &program) {
    const QByteArray start("\xBD\x04\xEF\xFE\x00\x00\x01\x00", 8);
    for (qsizetype at = program.indexOf(start); at >= 0; at = program.indexOf(start, at + 1)) {
        if (program.mid(at + 56, 8) == "040904E4")
            return at;
    }
    return -1;
}

void putWord(QByteArray &bytes, qsizetype at, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

} // namespace

class tst_VersionInfo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void programRecord();
    void versionText_data();
    void versionText();

    void unreadableFiles_data();
    void unreadableFiles();
    void ownProcessWithoutRecord();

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
    auto word = [this](int index) {
        std::uint32_t value = 0;
        std::memcpy(&value, m_program.constData() + m_record + 4 * index, 4);
        return value;
    };
    QCOMPARE(word(7), 0u); // flags
    QCOMPARE(word(9), 1u); // file type: application
    QCOMPARE(word(13), 0x040904E4u);
}

void tst_VersionInfo::versionText_data() {
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("release");
    QTest::addColumn<int>("build");
    QTest::addColumn<QString>("text");

    QTest::newRow("unreadable") << 0 << 0 << 0 << 0 << "0.0.0.0";
    QTest::newRow("this build") << 1 << 0 << 6933 << 38902 << "1.0.6933.38902";
    QTest::newRow("largest words") << 65535 << 65535 << 65535 << 65535 << "65535.65535.65535.65535";
    QTest::newRow("no leading zeros") << 10 << 1 << 100 << 7 << "10.1.100.7";
}

void tst_VersionInfo::versionText() {
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, release);
    QFETCH(int, build);
    QFETCH(QString, text);

    FixedFileVersion version;
    version.major = static_cast<std::uint16_t>(major);
    version.minor = static_cast<std::uint16_t>(minor);
    version.release = static_cast<std::uint16_t>(release);
    version.build = static_cast<std::uint16_t>(build);
    QCOMPARE(QString::fromStdString(version.toString()), text);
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
        << Garble([](const QByteArray &p, qsizetype r) { return p.left(r + 40); });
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
    QTest::newRow("wrong signature") << patched([](QByteArray &p, qsizetype r) { p[r] = 0; });
    QTest::newRow("wrong structure version") << patched([](QByteArray &p, qsizetype r) { p[r + 6] = 2; });
    QTest::newRow("string block larger than the section")
        << patched([](QByteArray &p, qsizetype r) { putWord(p, r + 64, 0x7FFFFFFF, 4); });
    QTest::newRow("empty string block")
        << patched([](QByteArray &p, qsizetype r) { putWord(p, r + 64, 0, 4); });
    QTest::newRow("strings without their terminating zeros") << patched([](QByteArray &p, qsizetype r) {
        std::uint32_t size = 0;
        std::memcpy(&size, p.constData() + r + 64, 4);
        for (qsizetype i = r + 68; i < r + 68 + size; ++i) {
            if (p[i] == '\0')
                p[i] = 'x';
        }
    });
    QTest::newRow("table name not hexadecimal")
        << patched([](QByteArray &p, qsizetype r) { p[r + 56] = 'Z'; });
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

void tst_VersionInfo::ownProcessWithoutRecord() {
    VersionRecord record;
    QVERIFY(!readVersionRecord("/nonexistent/anchortrawler", record));
    QVERIFY(!readVersionRecord(QTemporaryDir().path().toStdString(), record));
    // This test program carries no record, so the running file's version reads as zeros.
    QCOMPARE(programFileVersion().toString(), std::string("0.0.0.0"));
}

ANCHORTRAWLER_QTEST_MAIN(tst_VersionInfo)

#include "tst_VersionInfo.moc"
