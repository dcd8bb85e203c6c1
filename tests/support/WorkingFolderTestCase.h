#pragma once

#include "support/WorkingFolderFixture.h"

#include <QObject>
#include <memory>

namespace anchortrawler::testsupport {

// The base of test objects that run the window in a working folder of their own: every test
// function gets a fresh temporary folder as the working directory, with its message boxes recorded,
// and the folder goes again after it, whatever the test planted there.
class WorkingFolderTestCase : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these by name on the derived test object.
    void init();
    void cleanup();

protected:
    std::unique_ptr<WorkingFolderFixture> m_folder;
};

} // namespace anchortrawler::testsupport
