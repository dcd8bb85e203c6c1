#include "shell/browser/TWebBrowser.h"
#include "shell/window/Unit1.h"
#include "support/EventWait.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>
#include <memory>

using namespace anchortrawler;
using namespace anchortrawler::faults;
using shell::TForm1;

namespace {

// What the user does once the page has loaded, on new_windows.html's link (at 0,0 to 180,40) or its
// form's button (at 0,60 to 180,100); None leaves the page to its own script.
enum class UserAction { None, ClickLink, MiddleClickLink, ClickFormButton };

constexpr int kOpenedLinks = 2;
constexpr int kScriptSettleMs = 1500; // the page's timer asks at 300 ms

QByteArray openedPage(const QByteArray &name) {
    return "<!DOCTYPE html><body><a href='/" + name + "-1.html'>1</a><a href='/" + name +
           "-2.html'>2</a></body>";
}

// The requests the engine made, the icon it looks for aside.
QStringList pageRequests(const testsupport::TestHttpServer &server) {
    QStringList requests = server.requestLog();
    requests.removeAll(QStringLiteral("/favicon.ico"));
    return requests;
}

// Whether the page says it has been drawn (new_windows.html sets window.drawn): input that comes
// before the page's first frame reaches nothing.
bool waitUntilDrawn(TForm1 &form) {
    return testsupport::waitFor(
        [&form] {
            // Shared with the callback, which may come after this wait has given up.
            auto answer = std::make_shared<int>(-1);
            form.WebBrowser1->view()->page()->runJavaScript(
                QStringLiteral("window.drawn === true"),
                [answer](const QVariant &result) { *answer = result.toBool() ? 1 : 0; });
            testsupport::waitFor([answer] { return *answer >= 0; }, 5000);
            return *answer == 1;
        },
        20000);
}

void act(TForm1 &form, UserAction action) {
    QWidget *view = form.WebBrowser1->view()->focusProxy();
    QVERIFY(view);
    switch (action) {
    case UserAction::None:
        break;
    case UserAction::ClickLink:
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 20));
        break;
    case UserAction::MiddleClickLink:
        QTest::mouseClick(view, Qt::MiddleButton, {}, QPoint(20, 20));
        break;
    case UserAction::ClickFormButton:
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 80));
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(UserAction)

// A new window a page asks for, in the real window: one the user asked for by a click loads in the
// window's one view, one the page's script asked for on its own is refused and never requested.
class tst_NewWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void newWindows_data();
    void newWindows();

private:
    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    std::unique_ptr<BoxRecorder> m_boxes;
};

void tst_NewWindows::initTestCase() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_NewWindows::init() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    serveFaultPages(*m_server);
    for (const QByteArray name : {"opened-by-link", "opened-by-form", "opened-by-script"})
        m_server->setHtmlRoute(QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".html"),
                               openedPage(name));
    m_boxes = std::make_unique<BoxRecorder>();
}

void tst_NewWindows::cleanup() {
    m_boxes.reset();
    m_server.reset();
}

void tst_NewWindows::cleanupTestCase() {
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

void tst_NewWindows::newWindows_data() {
    QTest::addColumn<QString>("script"); // what the page's own script does: new_windows.html?script=
    QTest::addColumn<UserAction>("action");
    QTest::addColumn<QStringList>("requests"); // after the page's own request
    QTest::addColumn<QStringList>("gathered"); // paths

    const QStringList page{QStringLiteral("/opened-by-link.html")};
    const QStringList none;
    QTest::newRow("script: window.open on load") << "open-on-load" << UserAction::None << none << page;
    QTest::newRow("script: window.open on a timer") << "open-on-timer" << UserAction::None << none << page;
    QTest::newRow("script: twenty windows with features") << "open-many" << UserAction::None << none << page;
    QTest::newRow("script: a form with target=_blank sent")
        << "submit-form" << UserAction::None << none << page;
    QTest::newRow("script: a click on a target=_blank link")
        << "click-link" << UserAction::None << none << page;

    QTest::newRow("user: a click on a target=_blank link")
        << "none" << UserAction::ClickLink << QStringList{QStringLiteral("/opened-by-link.html")}
        << QStringList{QStringLiteral("/opened-by-link-1.html"), QStringLiteral("/opened-by-link-2.html")};
    QTest::newRow("user: a middle click on a link")
        << "none" << UserAction::MiddleClickLink << QStringList{QStringLiteral("/opened-by-link.html")}
        << QStringList{QStringLiteral("/opened-by-link-1.html"), QStringLiteral("/opened-by-link-2.html")};
    QTest::newRow("user: a click on a target=_blank form's button")
        << "none" << UserAction::ClickFormButton << QStringList{QStringLiteral("/opened-by-form.html?q=1")}
        << QStringList{QStringLiteral("/opened-by-form-1.html"), QStringLiteral("/opened-by-form-2.html")};
}

void tst_NewWindows::newWindows() {
    QFETCH(QString, script);
    QFETCH(UserAction, action);
    QFETCH(QStringList, requests);
    QFETCH(QStringList, gathered);

    TForm1 form;
    form.show();
    const QString pagePath = QStringLiteral("/new_windows.html?script=") + script;
    QVERIFY(loadPage(form, m_server->url(pagePath).toString(), 1, 0));
    if (action != UserAction::None)
        QVERIFY(waitUntilDrawn(form));
    act(form, action);
    if (action == UserAction::None) {
        testsupport::spinFor(kScriptSettleMs);
        QCOMPARE(form.cmdGetLinks->text(), linksCaption(1));
    } else {
        QVERIFY2(waitForCounts(form, kOpenedLinks, 0), qPrintable(form.cmdGetLinks->text()));
    }
    clickGetLinks(form);

    QCOMPARE(pageRequests(*m_server), QStringList{pagePath} + requests);
    QStringList lines = listLines(form);
    QVERIFY(!lines.isEmpty() && isRunHeader(lines.first()));
    lines.removeFirst();
    QStringList expected;
    for (const QString &path : gathered)
        expected << m_server->url(path).toString();
    QCOMPARE(lines, expected);
    QVERIFY(!otherWindowsVisible(&form));
    QCOMPARE(m_boxes->texts(), QStringList());
}

ANCHORTRAWLER_QTEST_MAIN(tst_NewWindows)
#include "tst_NewWindows.moc"
