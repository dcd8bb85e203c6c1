#include "support/WorkingFolderTestCase.h"

#include <QFile>
#include <QTest>
#include <sys/stat.h>

namespace anchortrawler::testsupport {

void WorkingFolderTestCase::init() {
    m_folder = std::make_unique<WorkingFolderFixture>();
    QVERIFY(m_folder->isValid());
}

void WorkingFolderTestCase::cleanup() {
    if (m_folder) {
        // A test may plant links.txt as a read-only directory; make it removable again.
        ::chmod(QFile::encodeName(m_folder->filePath(QStringLiteral("links.txt"))).constData(), 0755);
    }
    m_folder.reset();
}

} // namespace anchortrawler::testsupport
