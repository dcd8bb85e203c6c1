#include "shell/resources/EResNotFound.h"
#include "shell/resources/MakerSettings.h"
#include "shell/resources/ResourceLookup.h"
#include "shell/startup/Anchortrawler.h"
#include "shell/startup/TApplication.h"
#include "support/FileBytes.h"
#include "support/QtTestMain.h"
#include "support/ReadmeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace anchortrawler::shell;
using namespace anchortrawler::testsupport;

namespace {

// The column (1-based) at which the last character of `line` lands, tabs stopping every four columns.
int lastColumn(const QString &line) {
    int column = 0;
    for (const QChar c : line) {
        if (c == QLatin1Char('\t'))
            column = (column / 4 + 1) * 4;
        else
            ++column;
    }
    return column;
}

// The bytes of a JPEG marker segment (after its length), or empty.
QByteArray jpegSegment(const QByteArray &jpeg, unsigned char marker) {
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto type = static_cast<unsigned char>(jpeg[at + 1]);
        const int length =
            static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        if (type == marker)
            return jpeg.mid(at + 4, length - 2);
        if (type == 0xDA)
            break; // the image data follows
        at += 2 + length;
    }
    return {};
}

} // namespace

class tst_Resources : public QObject {
    Q_OBJECT

private slots:
    void lookUpIgnoresCase_data();
    void lookUpIgnoresCase();
    void missingResourceNamesItself_data();
    void missingResourceNamesItself();
    void groupIsNotAFile();

    void readmeBytes();
    void readmeFrameAndText();

    void saveResourceToFile_data();
    void saveResourceToFile();
    void saveMissingResourceThrowsAndWritesNothing();

    void iconSizes();
    void bannerPicture();
};

void tst_Resources::lookUpIgnoresCase_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("storedPath");

    QTest::newRow("stored spelling") << "QORV"
                                     << "ANCHORTRAWLER"
                                     << ":/resources/QORV/ANCHORTRAWLER";
    QTest::newRow("start-up spelling") << "QORV"
                                       << "Anchortrawler"
                                       << ":/resources/QORV/ANCHORTRAWLER";
    QTest::newRow("all lower case") << "qorv"
                                    << "anchortrawler"
                                    << ":/resources/QORV/ANCHORTRAWLER";
    QTest::newRow("style") << "VclStyle"
                           << "CharcoalDarkSlate"
                           << ":/resources/VCLSTYLE/CHARCOALDARKSLATE";
    QTest::newRow("banner") << "rcdata"
                            << "Banner"
                            << ":/resources/RCDATA/BANNER";
    QTest::newRow("icon group") << "icon"
                                << "mainicon"
                                << ":/resources/ICON/MAINICON";
}

void tst_Resources::lookUpIgnoresCase() {
    QFETCH(QString, type);
    QFETCH(QString, name);
    QFETCH(QString, storedPath);

    QCOMPARE(findResourcePath(type, name), storedPath);
    if (QFileInfo(storedPath).isFile())
        QCOMPARE(findResource(type, name), readFileBytes(storedPath));
}

void tst_Resources::missingResourceNamesItself_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("name");

    QTest::newRow("unknown name") << "QORV"
                                  << "Anchortrawler2";
    QTest::newRow("unknown type") << "QORW"
                                  << "ANCHORTRAWLER";
    QTest::newRow("name of another type") << "QORV"
                                          << "BANNER";
    QTest::newRow("prefix only") << "QORV"
                                 << "ANCHOR";
    QTest::newRow("empty name") << "QORV"
                                << "";
    QTest::newRow("path outside the tree") << "QORV"
                                           << "../RCDATA/BANNER";
}

void tst_Resources::missingResourceNamesItself() {
    QFETCH(QString, type);
    QFETCH(QString, name);

    const std::string expected = "Resource " + name.toStdString() + " not found";
    try {
        findResource(type, name);
        QFAIL("findResource found a resource that is not stored");
    } catch (const EResNotFound &error) {
        QCOMPARE(std::string(error.what()), expected);
    }
    QVERIFY_THROWS_EXCEPTION(EResNotFound, findResourcePath(type, name));
}

void tst_Resources::groupIsNotAFile() {
    // The icon group is a folder of sizes: it has a path but no bytes of its own.
    QVERIFY(QFileInfo(findResourcePath(u"ICON", u"MAINICON")).isDir());
    QVERIFY_THROWS_EXCEPTION(EResNotFound, findResource(u"ICON", u"MAINICON"));
    QCOMPARE(resourceNames(u"icon"), QStringList{QStringLiteral("MAINICON")});
    QVERIFY(resourceNames(u"NOSUCHTYPE").isEmpty());
}

void tst_Resources::readmeBytes() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(kReadmeName);
    SaveResourceToFile(u"QORV", u"Anchortrawler", path);

    const QByteArray bytes = readFileBytes(path);
    QCOMPARE(bytes, findResource(u"QORV", u"ANCHORTRAWLER"));
    QCOMPARE(bytes.size(), 901);
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.contains('\0'));
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count("\r\n"), 12);
    QCOMPARE(bytes.count('\n'), 12); // no line ends with a bare LF
    QCOMPARE(bytes.count('\r'), 12); // nor with a bare CR
    // Every hyphen is the ASCII one, and the text is valid UTF-8 throughout.
    const QString text = QString::fromUtf8(bytes.mid(3));
    QCOMPARE(text.toUtf8(), bytes.mid(3));
    QVERIFY(!text.contains(QChar(0x2013)) && !text.contains(QChar(0x2014)) && !text.contains(QChar(0x2010)));
}

void tst_Resources::readmeFrameAndText() {
    const QString text = QString::fromUtf8(findResource(u"QORV", u"ANCHORTRAWLER").mid(3));
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 13);
    QCOMPARE(lines.takeLast(), QString()); // after the last CR LF

    const QString stars = QStringLiteral("{") + QString(79, QLatin1Char('*')) + QStringLiteral("}");
    QCOMPARE(lines[0], stars);
    QCOMPARE(lines[5], stars);
    QCOMPARE(lines[1], QStringLiteral("{Anchortrawler - граббер web-ссылок со страниц HTML") +
                           QString(8, QLatin1Char('\t')) + QStringLiteral("}"));
    const QString maker = QString::fromLatin1(maker::kName);
    QVERIFY2(lines[2].startsWith(QStringLiteral("{© ") + maker + QStringLiteral(" 2018 ")),
             qPrintable(lines[2]));
    QVERIFY(lines[2].endsWith(QStringLiteral(" \t\t}")));
    QVERIFY(lines[3].startsWith(QStringLiteral("{mailto:") + QString::fromLatin1(maker::kEmail) +
                                QLatin1Char(' ')));
    QVERIFY(
        lines[4].startsWith(QStringLiteral("{") + QString::fromLatin1(maker::kWebPage) + QLatin1Char(' ')));
    for (int i = 3; i <= 4; ++i)
        QVERIFY2(!lines[i].contains(QLatin1Char('\t')), qPrintable(lines[i]));

    for (int i = 0; i < 6; ++i) {
        QVERIFY2(lines[i].startsWith(QLatin1Char('{')), qPrintable(lines[i]));
        QVERIFY2(lines[i].endsWith(QLatin1Char('}')), qPrintable(lines[i]));
        QCOMPARE(lines[i].count(QLatin1Char('}')), 1);
        QCOMPARE(lastColumn(lines[i]), 81);
    }

    const QStringList body = {
        QStringLiteral("Anchortrawler - граббер web-ссылок со страниц HTML."),
        QStringLiteral("Полезна при массовом добавлении ссылок в менеджер закачек ну или еще для чего!"),
        QString(),
        QStringLiteral("История изменений:"),
        QStringLiteral("1.0.6922.15485 - начало."),
        QStringLiteral("1.0.6933.38902 - исправление недочетов, улучшение логики программы."),
    };
    QCOMPARE(lines.mid(6), body);
}

void tst_Resources::saveResourceToFile_data() {
    addReadmePlaceRows({ReadmePlace::Absent, ReadmePlace::OtherContent, ReadmePlace::ReadOnly,
                        ReadmePlace::Directory, ReadmePlace::LinkToFile, ReadmePlace::DanglingLink});
}

void tst_Resources::saveResourceToFile() {
    QFETCH(ReadmePlace, place);

    const ReadmeFolder folder(QStringLiteral("elsewhere.txt"), "an earlier readme\r\n");
    QVERIFY(folder.isValid());
    const QString readme = folder.readme();
    const QString inside = readme + QStringLiteral("/inside.txt");
    QVERIFY(folder.plant(place));
    if (place == ReadmePlace::Directory)
        QVERIFY(writeFileBytes(inside, folder.earlier()));

    // Whatever is in the way, the call returns normally.
    SaveResourceToFile(u"QORV", u"Anchortrawler", readme);

    folder.verifyAfterWrite(place, findResource(u"QORV", u"ANCHORTRAWLER"));
    if (QTest::currentTestFailed())
        return;
    if (place == ReadmePlace::Directory) {
        QCOMPARE(QDir(readme).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("inside.txt")});
        QCOMPARE(readFileBytes(inside), folder.earlier());
    }

    // No temporary file is left beside it.
    const QStringList left =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &entry : left)
        QVERIFY2(entry == kReadmeName || entry == QLatin1String("elsewhere.txt"), qPrintable(entry));
}

void tst_Resources::saveMissingResourceThrowsAndWritesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString readme = dir.filePath(kReadmeName);
    QVERIFY(writeFileBytes(readme, "kept"));

    try {
        SaveResourceToFile(u"QORV", u"NoSuchReadme", readme);
        QFAIL("a missing resource must reach the caller");
    } catch (const EResNotFound &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Resource NoSuchReadme not found"));
    }
    QCOMPARE(readFileBytes(readme), QByteArray("kept"));
}

void tst_Resources::iconSizes() {
    const QDir group(findResourcePath(u"ICON", u"MAINICON"));
    for (const int size : {16, 32, 48, 64}) {
        const QString path = group.filePath(QStringLiteral("%1.png").arg(size));
        QVERIFY2(readFileBytes(path).startsWith("\x89PNG\r\n\x1A\n"), qPrintable(path));
        // 32 bits per pixel: 8-bit RGBA (PNG colour type 6, bit depth 8).
        const QByteArray png = readFileBytes(path);
        QCOMPARE(static_cast<int>(png[24]), 8);
        QCOMPARE(static_cast<int>(png[25]), 6);
        const QImage image(path);
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
    }

    const QList<QSize> sizes = TApplication::mainIcon().availableSizes();
    for (const int size : {16, 32, 48, 64})
        QVERIFY2(sizes.contains(QSize(size, size)), qPrintable(QString::number(size)));
}

void tst_Resources::bannerPicture() {
    const QByteArray jpeg = findResource(u"RCDATA", u"BANNER");
    QVERIFY(jpeg.startsWith("\xFF\xD8"));

    const QByteArray jfif = jpegSegment(jpeg, 0xE0);
    QVERIFY(jfif.startsWith(QByteArray("JFIF\0", 5)));
    QCOMPARE(static_cast<int>(jfif[5]), 1); // version 1.01
    QCOMPARE(static_cast<int>(jfif[6]), 1);
    QCOMPARE(static_cast<int>(jfif[7]), 1); // dots per inch
    QCOMPARE(static_cast<unsigned char>(jfif[8]) << 8 | static_cast<unsigned char>(jfif[9]), 96);
    QCOMPARE(static_cast<unsigned char>(jfif[10]) << 8 | static_cast<unsigned char>(jfif[11]), 96);

    // Baseline (SOF0), 8 bits, 829 x 148, Y Cb Cr with the luminance sampled 2 x 2.
    QVERIFY(jpegSegment(jpeg, 0xC2).isEmpty());
    const QByteArray frame = jpegSegment(jpeg, 0xC0);
    QCOMPARE(frame.size(), 6 + 3 * 3);
    QCOMPARE(static_cast<int>(frame[0]), 8);
    QCOMPARE(static_cast<unsigned char>(frame[1]) << 8 | static_cast<unsigned char>(frame[2]), 148);
    QCOMPARE(static_cast<unsigned char>(frame[3]) << 8 | static_cast<unsigned char>(frame[4]), 829);
    QCOMPARE(static_cast<int>(frame[5]), 3);
    QCOMPARE(static_cast<int>(frame[7]), 0x22);
    QCOMPARE(static_cast<int>(frame[10]), 0x11);
    QCOMPARE(static_cast<int>(frame[13]), 0x11);

    QImage image;
    QVERIFY(image.loadFromData(jpeg, "JPEG"));
    QCOMPARE(image.size(), QSize(829, 148));
    const QPoint corners[] = {{0, 0}, {828, 0}, {0, 147}, {828, 147}};
    for (const QPoint &corner : corners) {
        const QColor colour = image.pixelColor(corner);
        QVERIFY2(
            colour.red() < 8 && colour.green() < 8 && colour.blue() < 8,
            qPrintable(QStringLiteral("%1,%2 is %3").arg(corner.x()).arg(corner.y()).arg(colour.name())));
    }
    // There is artwork on it: some bright pixels at the left (the emblem) and in the lower right (the
    // invitation to the maker's site).
    auto hasBrightPixel = [&image](const QRect &area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixelColor(x, y).lightness() > 160)
                    return true;
        return false;
    };
    QVERIFY(hasBrightPixel(QRect(0, 0, 150, 145)));
    QVERIFY(hasBrightPixel(QRect(500, 120, 329, 25)));
}

ANCHORTRAWLER_QTEST_MAIN(tst_Resources)

#include "tst_Resources.moc"
