#pragma once

#include "shell/desktop/MessageBoxes.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

namespace anchortrawler::testsupport {

// A fresh temporary folder made the working directory, with every message box recorded instead of
// shown. Both are undone when the fixture goes.
class WorkingFolderFixture {
public:
    WorkingFolderFixture();
    ~WorkingFolderFixture();
    WorkingFolderFixture(const WorkingFolderFixture &) = delete;
    WorkingFolderFixture &operator=(const WorkingFolderFixture &) = delete;

    // Whether the folder exists and is the working directory.
    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    const QList<shell::MessageBoxRequest> &boxes() const { return m_boxes; }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    QList<shell::MessageBoxRequest> m_boxes;
    bool m_valid = false;
};

} // namespace anchortrawler::testsupport
