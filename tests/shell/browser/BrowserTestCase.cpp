/*
 * Creates the fixture before a test function runs and frees it afterwards, even after a failed
 * check.
 */
#include "BrowserTestCase.h"

namespace anchortrawler::testsupport {

void BrowserTestCase::init() {
    m_fixture = std::make_unique<BrowserFixture>();
}

void BrowserTestCase::cleanup() {
    m_fixture.reset();
}

} // namespace anchortrawler::testsupport
