#include "engine/SilentWebPage.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QTest>
#include <QWebEngineProfile>

using anchortrawler::engine::SilentWebPage;
using anchortrawler::testsupport::TestHttpServer;

namespace {

// Asks for a permission on load and writes the answer it gets into the title. A request nobody
// answers leaves the title as it was.
QByteArray askingPage(const QByteArray &request) {
    return "<!DOCTYPE html><html><head><title>asking</title></head><body><script>" + request +
           "</script></body></html>";
}

} // namespace

// The questions the engine would put to the user get their answers from the page itself, on every
// Qt WebEngine the program builds with (Qt 6.8 asks for permissions through QWebEnginePermission,
// Qt 6.4 through the page's feature signal).
class tst_SilentWebPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void permissionsAreDenied();

private:
    TestHttpServer m_server;
};

void tst_SilentWebPage::initTestCase() {
    QVERIFY(m_server.listen());
}

// Asked twice: a denial is an answer each time, not a request left pending. (A position asked
// for is not among them: Debian 12's Qt WebEngine leaves it unanswered before asking the page.)
void tst_SilentWebPage::permissionsAreDenied() {
    m_server.setHtmlRoute(QStringLiteral("/asking.html"),
                          askingPage("Notification.requestPermission().then(function (first) {"
                                     "  return Notification.requestPermission().then(function (second) {"
                                     "    document.title = first + ' ' + second; });"
                                     "});"));
    for (const bool silent : {true, false}) {
        QWebEngineProfile profile;
        SilentWebPage page(&profile, QStringLiteral("t"));
        page.setSilent(silent);
        page.load(m_server.url(QStringLiteral("/asking.html")));
        QVERIFY2(QTest::qWaitFor([&page] { return page.title() == QStringLiteral("denied denied"); }, 20000),
                 qPrintable(
                     QStringLiteral("silent %1: the page's title is \"%2\"").arg(silent).arg(page.title())));
    }
}

ANCHORTRAWLER_QTEST_MAIN(tst_SilentWebPage)
#include "tst_SilentWebPage.moc"
