#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>

namespace anchortrawler::testsupport {

// The readme's file name in the folder it is written to.
inline const QString kReadmeName = QStringLiteral("Anchortrawler-readme.txt");

// What stands where the readme is about to be written.
enum class ReadmePlace {
    Absent,       // nothing yet
    OtherContent, // a file with other bytes
    ReadOnly,     // such a file, marked read-only
    Directory,    // an empty directory of that name
    LinkToFile,   // a symbolic link to another file of the folder
    DanglingLink, // a symbolic link to a file that does not exist
};

// One Qt Test row per place, named for it, in a column "place".
void addReadmePlaceRows(const QList<ReadmePlace> &places);

// A fresh temporary folder, the readme's place in it, and the other file there that a planted link
// points to.
class ReadmeFolder {
public:
    ReadmeFolder(const QString &otherName, const QByteArray &earlier);

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString readme() const { return m_readme; }
    QString other() const { return m_other; }
    // What a planted file holds.
    QByteArray earlier() const { return m_earlier; }

    // Puts `place` where the readme goes; false when the folder refused it.
    bool plant(ReadmePlace place) const;

    // Checks, as a Qt test, what a write of `written` must leave: a file or link replaced by a plain
    // file holding `written`, a read-only file kept as it was, a directory kept, a link's target
    // never written through. What a directory holds is for the caller to check.
    void verifyAfterWrite(ReadmePlace place, const QByteArray &written) const;

private:
    QTemporaryDir m_dir;
    QString m_readme;
    QString m_other;
    QByteArray m_earlier;
};

} // namespace anchortrawler::testsupport

Q_DECLARE_METATYPE(anchortrawler::testsupport::ReadmePlace)
