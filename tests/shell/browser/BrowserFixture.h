#pragma once

#include "engine/BarePageFixture.h"
#include "shell/browser/TWebBrowser.h"
#include "support/TestHttpServer.h"

#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class QWebEnginePage;

namespace anchortrawler::testsupport {

// A shown, silent browser and two servers on two ports of 127.0.0.1 (two origins; "localhost" for
// the second gives another site). Fixture pages reach the second server through {{OTHER_ORIGIN}}
// and {{OTHER_SITE}}.
class BrowserFixture {
public:
    BrowserFixture();
    ~BrowserFixture();

    browser::TWebBrowser &browser() { return *m_browser; }
    TestHttpServer &server() { return m_server; }
    TestHttpServer &other() { return m_other; }

    // Completed navigations reported so far.
    int navigations() const { return m_navigations; }

    // Navigates and waits until `expected` navigations have completed, then a little longer so
    // that surplus ones show; returns how many came.
    int navigateAndSettle(const QUrl &url, int expected);
    int navigateAndSettle(const QString &path, int expected);

    // Waits until at least `count` navigations have been reported since the fixture started.
    bool waitForNavigations(int count, int timeoutMs = 20000);

    // Runs a script in the page's own world and waits for its result.
    QVariant evaluate(const QString &script, int timeoutMs = 10000);

    // The server's origin written into expected lines in place of "{{ORIGIN}}".
    QStringList expand(const QStringList &lines) const;

    // Replaces the browser, for tests that need a fresh one.
    void recreateBrowser();

private:
    TestHttpServer m_server;
    TestHttpServer m_other;
    std::unique_ptr<browser::TWebBrowser> m_browser;
    int m_navigations = 0;
};

// Runs a script in the page's own world of any browser and waits for its result.
QVariant evaluateInPage(browser::TWebBrowser &browser, const QString &script, int timeoutMs = 10000);

// Test data written as plain literals.
QStringList strings(std::initializer_list<const char *> items);

QStringList toStringList(const std::vector<std::u16string> &lines);

} // namespace anchortrawler::testsupport
