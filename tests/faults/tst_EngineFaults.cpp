#include "shell/browser/TWebBrowser.h"
#include "shell/window/Unit1.h"
#include "support/EngineProcesses.h"
#include "support/HeldServer.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "support/WindowSteps.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <csignal>
#include <memory>

using namespace anchortrawler;
using namespace anchortrawler::faults;
using shell::TForm1;
using testsupport::HeldServer;

namespace {

enum class Fault {
    KillWhileDocumentArrives, // the page's HTML is still being awaited
    KillWhileImageLoads,      // the document is ready, an image is still loading
    KillDuringRun,            // the gathering run is waiting for the page's answer
};

enum class Button { GetLinks, GetFrameLinks };

void click(TForm1 &form, Button button) {
    if (button == Button::GetLinks)
        clickGetLinks(form);
    else
        clickGetFrameLinks(form);
}

// Hangs the page's thread in a script loop started by a timer of the page's own.
void startPageLoop(TForm1 &form) {
    form.WebBrowser1->view()->page()->runJavaScript(QStringLiteral("startLoop()"));
    QTest::qWait(300);
}

qint64 rendererPid(TForm1 &form) {
    return form.WebBrowser1->view()->page()->renderProcessPid();
}

// This process's renderers but `shown`'s.
QList<qint64> otherRenderers(qint64 shown) {
    QList<qint64> renderers = testsupport::rendererProcesses(QCoreApplication::applicationPid());
    renderers.removeAll(shown);
    return renderers;
}

const QStringList kThreeLinks{QStringLiteral("/one.html"), QStringLiteral("/two.html"),
                              QStringLiteral("/three.html")};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(Button)

class tst_EngineFaults : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rendererKilled_data();
    void rendererKilled();
    void arrivingPagesRendererKilled();
    void scriptLoop_data();
    void scriptLoop();

private:
    QStringList expand(const QStringList &paths) const;
    // Gathers the three-link page once, and loads it again so that a run is permitted.
    void gatherFirstPageAndReload(TForm1 &form);
    // After the fault: the next navigation works, and closing saves the whole list.
    void nextNavigationAndCloseSaveEverything(TForm1 &form, const QStringList &before);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_previousDir;
    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<HeldServer> m_held;
    std::unique_ptr<BoxRecorder> m_boxes;
};

void tst_EngineFaults::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_previousDir = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    m_held = std::make_unique<HeldServer>();
    QVERIFY(m_held->listen());
    m_server->setVariable(QStringLiteral("HELD"), m_held->url(QString()).toString());
    serveFaultPages(*m_server);
    m_boxes = std::make_unique<BoxRecorder>();
    shell::PageLoaded = false;
}

void tst_EngineFaults::cleanup() {
    m_boxes.reset();
    m_held.reset();
    m_server.reset();
    QDir::setCurrent(m_previousDir);
    m_dir.reset();
}

QStringList tst_EngineFaults::expand(const QStringList &paths) const {
    QStringList urls;
    for (const QString &path : paths)
        urls << m_server->url(path).toString();
    return urls;
}

void tst_EngineFaults::gatherFirstPageAndReload(TForm1 &form) {
    const QString page = m_server->url(QStringLiteral("/three_links.html")).toString();
    QVERIFY(loadPage(form, page, 3, 0));
    clickGetLinks(form);
    QCOMPARE(withHeadersMarked(listLines(form)),
             QStringList{QStringLiteral("<header>")} + expand(kThreeLinks));
    QVERIFY(loadPage(form, page, 3, 0));
    QVERIFY(shell::PageLoaded);
}

void tst_EngineFaults::nextNavigationAndCloseSaveEverything(TForm1 &form, const QStringList &before) {
    QVERIFY(loadPage(form, m_server->url(QStringLiteral("/three_links.html")).toString(), 3, 0));
    clickGetLinks(form);
    const QStringList all = listLines(form);
    QCOMPARE(withHeadersMarked(all.mid(before.size())),
             QStringList{QStringLiteral("<header>")} + expand(kThreeLinks));
    QCOMPARE(all.mid(0, before.size()), before);

    m_held->release("<body>released</body>");
    QVERIFY(form.close());
    const SavedList saved = readSavedList(m_dir->filePath(QStringLiteral("links.txt")));
    QVERIFY(saved.whole);
    QCOMPARE(saved.lines, all);
    QCOMPARE(m_boxes->texts(), QStringList());
}

void tst_EngineFaults::rendererKilled_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<Button>("button");
    QTest::newRow("killed while the document arrives, then a run")
        << Fault::KillWhileDocumentArrives << Button::GetLinks;
    QTest::newRow("killed while an image loads, then a frame run")
        << Fault::KillWhileImageLoads << Button::GetFrameLinks;
    QTest::newRow("killed during a run") << Fault::KillDuringRun << Button::GetLinks;
    QTest::newRow("killed during a frame run") << Fault::KillDuringRun << Button::GetFrameLinks;
}

void tst_EngineFaults::rendererKilled() {
    QFETCH(Fault, fault);
    QFETCH(Button, button);

    TForm1 form;
    form.show();
    // Long enough that a run ending early can only have ended by the renderer's death.
    form.WebBrowser1->setReadTimeout(60000);
    gatherFirstPageAndReload(form);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = listLines(form);

    // Brings the page to where the fault strikes.
    switch (fault) {
    case Fault::KillWhileDocumentArrives:
        typeAddressAndEnter(form, m_held->url(QStringLiteral("/page.html")).toString());
        break;
    case Fault::KillWhileImageLoads:
        QVERIFY(loadPage(form, m_server->url(QStringLiteral("/held_image.html")).toString(), 2, 0));
        break;
    case Fault::KillDuringRun:
        QVERIFY(loadPage(form, m_server->url(QStringLiteral("/loop_after_load.html")).toString(), 2, 0));
        startPageLoop(form); // the run now waits for the page's answer
        break;
    }
    // While a load is held the renderer dies before the click, and a new one has started; during a
    // run it dies while the click waits.
    const bool killedBeforeTheRun = fault != Fault::KillDuringRun;
    if (killedBeforeTheRun) {
        QTRY_VERIFY_WITH_TIMEOUT(m_held->requestCount() >= 1, 20000);
    }
    const qint64 killed = rendererPid(form);
    QVERIFY(killed > 0);
    if (killedBeforeTheRun) {
        QVERIFY(::kill(static_cast<pid_t>(killed), SIGKILL) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(rendererPid(form) != killed, 20000);
    } else {
        QTimer::singleShot(500, [killed] { ::kill(static_cast<pid_t>(killed), SIGKILL); });
    }
    QElapsedTimer run;
    run.start();
    click(form, button);
    const qint64 took = run.elapsed();
    qDebug("the run after the renderer was killed returned after %lld ms", took);
    QVERIFY2(took < 30000, "the run waited out its timeout instead of ending with the renderer");

    // The run ended as a failed read: its header line alone, no message, the loaded state used up.
    const QStringList after = listLines(form);
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(withHeadersMarked(after.mid(before.size())), QStringList{QStringLiteral("<header>")});
    QVERIFY(!shell::PageLoaded);
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(form.isVisible());
    QVERIFY(!otherWindowsVisible(&form));
    QVERIFY(eventLoopAnswers());

    nextNavigationAndCloseSaveEverything(form, after);
}

void tst_EngineFaults::arrivingPagesRendererKilled() {
    TForm1 form;
    form.show();
    gatherFirstPageAndReload(form);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = listLines(form);
    const QUrl shown = form.WebBrowser1->view()->url();
    const qint64 shownRenderer = rendererPid(form);

    // An address typed after a page arrives in a renderer of its own; it dies before its document.
    typeAddressAndEnter(form, m_held->url(QStringLiteral("/page.html")).toString());
    QTRY_VERIFY_WITH_TIMEOUT(m_held->requestCount() >= 1, 20000);
    QList<qint64> arriving;
    QTRY_VERIFY_WITH_TIMEOUT(!(arriving = otherRenderers(shownRenderer)).isEmpty(), 20000);
    for (qint64 pid : arriving)
        QVERIFY(::kill(static_cast<pid_t>(pid), SIGKILL) == 0);
    QTRY_VERIFY_WITH_TIMEOUT(otherRenderers(shownRenderer).isEmpty(), 20000);
    QTest::qWait(500);

    // The page shown before stays, in its own renderer, and nothing was said.
    QCOMPARE(form.WebBrowser1->view()->url(), shown);
    QCOMPARE(rendererPid(form), shownRenderer);
    QCOMPARE(listLines(form), before);
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(!otherWindowsVisible(&form));
    QVERIFY(eventLoopAnswers());

    nextNavigationAndCloseSaveEverything(form, before);
}

void tst_EngineFaults::scriptLoop_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("reportsItsDocument");
    QTest::addColumn<Button>("button");
    QTest::newRow("loop started by a timer after load")
        << "/loop_after_load.html" << true << Button::GetLinks;
    QTest::newRow("loop started by a timer, frame run")
        << "/loop_after_load.html" << true << Button::GetFrameLinks;
    // The page's own listener may run before the document is reported: the run then reads the stuck
    // page on the loaded state of the page before it.
    QTest::newRow("loop on DOMContentLoaded") << "/loop_on_ready.html" << false << Button::GetLinks;
}

void tst_EngineFaults::scriptLoop() {
    QFETCH(QString, page);
    QFETCH(bool, reportsItsDocument);
    QFETCH(Button, button);

    TForm1 form;
    form.show();
    gatherFirstPageAndReload(form);
    if (QTest::currentTestFailed())
        return;
    const QStringList before = listLines(form);

    if (reportsItsDocument) {
        QVERIFY(loadPage(form, m_server->url(page).toString(), 2, 0));
        startPageLoop(form);
    } else {
        typeAddressAndEnter(form, m_server->url(page).toString());
        QTRY_VERIFY_WITH_TIMEOUT(m_server->requestCount(page) >= 1, 20000);
        QTest::qWait(700); // the loop has started
    }

    constexpr int kReadTimeout = 1000;
    form.WebBrowser1->setReadTimeout(kReadTimeout);
    bool timerFired = false;
    QTimer::singleShot(50, [&timerFired] { timerFired = true; });
    QElapsedTimer run;
    run.start();
    click(form, button);
    qDebug("a run on a page stuck in a script loop returned after %lld ms (read timeout %d ms)",
           run.elapsed(), kReadTimeout);

    // The run gave up within its bounded wait, and the window handles events again.
    QTRY_VERIFY_WITH_TIMEOUT(timerFired, 5000);
    QVERIFY(eventLoopAnswers());
    const QStringList after = listLines(form);
    QCOMPARE(after.mid(0, before.size()), before);
    QCOMPARE(withHeadersMarked(after.mid(before.size())), QStringList{QStringLiteral("<header>")});
    QVERIFY(!shell::PageLoaded);
    QCOMPARE(m_boxes->texts(), QStringList());
    QVERIFY(!otherWindowsVisible(&form));

    form.WebBrowser1->setReadTimeout(20000);
    nextNavigationAndCloseSaveEverything(form, after);
}

ANCHORTRAWLER_QTEST_MAIN(tst_EngineFaults)
#include "tst_EngineFaults.moc"
