#pragma once

#include "BrowserFixture.h"

#include <QObject>
#include <memory>

namespace anchortrawler::testsupport {

// The base of the bridge's test objects: every test function gets a fresh fixture (browser and
// servers), gone again after it, so that no test sees another's page, routes or counts.
class BrowserTestCase : public QObject {
    Q_OBJECT

private slots:
    // Qt Test finds these by name on the derived test object.
    void init();
    void cleanup();

protected:
    std::unique_ptr<BrowserFixture> m_fixture;
};

} // namespace anchortrawler::testsupport
