#include "support/ReadmeFolder.h"

#include "support/FileBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <sys/stat.h>

namespace anchortrawler::testsupport {

namespace {

struct NamedPlace {
    ReadmePlace place;
    const char *name;
};

const NamedPlace kPlaceNames[] = {
    {ReadmePlace::Absent, "no readme yet"},
    {ReadmePlace::OtherContent, "readme with other content"},
    {ReadmePlace::ReadOnly, "read-only readme"},
    {ReadmePlace::Directory, "directory of that name"},
    {ReadmePlace::LinkToFile, "link to another file"},
    {ReadmePlace::DanglingLink, "dangling link"},
};

} // namespace

void addReadmePlaceRows(const QList<ReadmePlace> &places) {
    QTest::addColumn<ReadmePlace>("place");
    for (const ReadmePlace place : places) {
        for (const NamedPlace &named : kPlaceNames) {
            if (named.place == place)
                QTest::newRow(named.name) << place;
        }
    }
}

ReadmeFolder::ReadmeFolder(const QString &otherName, const QByteArray &earlier)
    : m_readme(m_dir.filePath(kReadmeName))
    , m_other(m_dir.filePath(otherName))
    , m_earlier(earlier) {}

bool ReadmeFolder::plant(ReadmePlace place) const {
    switch (place) {
    case ReadmePlace::Absent:
        return true;
    case ReadmePlace::OtherContent:
        return writeFileBytes(m_readme, m_earlier);
    case ReadmePlace::ReadOnly:
        // The mode bits, not the kernel's refusal: root may write the file all the same.
        return writeFileBytes(m_readme, m_earlier) &&
               chmod(QFile::encodeName(m_readme).constData(), 0444) == 0;
    case ReadmePlace::Directory:
        return QDir().mkdir(m_readme);
    case ReadmePlace::LinkToFile:
        return writeFileBytes(m_other, m_earlier) && QFile::link(m_other, m_readme);
    case ReadmePlace::DanglingLink:
        return QFile::link(m_other, m_readme);
    }
    return false;
}

void ReadmeFolder::verifyAfterWrite(ReadmePlace place, const QByteArray &written) const {
    const QFileInfo info(m_readme);
    switch (place) {
    case ReadmePlace::Absent:
    case ReadmePlace::OtherContent:
        QCOMPARE(readFileBytes(m_readme), written);
        break;
    case ReadmePlace::ReadOnly:
        QCOMPARE(readFileBytes(m_readme), m_earlier);
        QCOMPARE(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        break;
    case ReadmePlace::Directory:
        QVERIFY(info.isDir());
        break;
    case ReadmePlace::LinkToFile:
        // The link itself is replaced; its target is never written through.
        QVERIFY(!info.isSymLink());
        QCOMPARE(readFileBytes(m_readme), written);
        QCOMPARE(readFileBytes(m_other), m_earlier);
        break;
    case ReadmePlace::DanglingLink:
        QVERIFY(!QFileInfo::exists(m_other));
        QVERIFY(!info.isSymLink());
        QCOMPARE(readFileBytes(m_readme), written);
        break;
    }
}

} // namespace anchortrawler::testsupport
