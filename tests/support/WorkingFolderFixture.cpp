#include "support/WorkingFolderFixture.h"

#include <QDir>

namespace anchortrawler::testsupport {

WorkingFolderFixture::WorkingFolderFixture()
    : m_previousDir(QDir::currentPath()) {
    m_valid = m_dir.isValid() && QDir::setCurrent(m_dir.path());
    shell::setMessageBoxInterceptor(
        [this](const shell::MessageBoxRequest &request) { m_boxes.append(request); });
}

WorkingFolderFixture::~WorkingFolderFixture() {
    shell::setMessageBoxInterceptor({});
    QDir::setCurrent(m_previousDir);
}

} // namespace anchortrawler::testsupport
