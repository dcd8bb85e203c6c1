/*
 * Right-clicks parts of a small page shown in the main window's web view, then checks which
 * entries the menu holds and what choosing them does. The pages come from a local HTTP server, and
 * the first has one link while the second has two, so the number in the first button's caption
 * tells which page has finished loading. A fresh server and form are set up for each test function
 * and data row, with the first page already open. Most steps wait with a timeout, because page,
 * menu and clipboard answer through the event loop. The tests are skipped if main could not start
 * its private X server.
 */
#include "shell/browser/TWebBrowser.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/startup/TApplication.h"
#include "shell/widgets/CueLineEdit.h"
#include "shell/window/Unit1.h"
#include "support/PrivateXServer.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"

#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QMetaEnum>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineHistory>
#include <QWebEngineView>
#include <memory>

using namespace anchortrawler;
using shell::TForm1;

namespace {

// Set once in main before the tests run and read in initTestCase, which takes no arguments.
bool g_realWindowSystem = false;

// The page's parts at fixed places inside the browser panel's 200 pixels.
const char kFirstPage[] = R"(<!DOCTYPE html><html><head><style>
body { margin: 0; font: 16px sans-serif; }
.part { position: absolute; left: 4px; width: 170px; height: 24px; margin: 0; }
</style></head><body>
<a class="part" id="link" style="top: 4px" href="/second.html">second</a>
<img class="part" id="image" style="top: 34px" src="/pixel.png">
<input class="part" id="field" style="top: 64px" value="typed">
<p class="part" id="words" style="top: 94px">some words</p>
</body></html>)";
// Two links make the caption end in (2). There is no element with the id image, so openMenuOn
// counts this page as ready at once.
const char kSecondPage[] =
    R"(<!DOCTYPE html><html><body style="margin: 0"><a href="/a">a</a> <a href="/b">b</a></body></html>)";

// Where each part is clicked, in the view's coordinates; "page" is where nothing is.
QPoint placeOf(const QString &part) {
    // Points lie at mid-height of their box: the link starts at 4px and is 24px high, so it spans
    // 4 to 28 and its middle is 16. A part moved in the style sheet must be moved here too.
    if (part == QLatin1String("link"))
        return {30, 16};
    if (part == QLatin1String("image"))
        return {30, 46};
    if (part == QLatin1String("field"))
        return {30, 76};
    if (part == QLatin1String("words"))
        return {30, 106};
    // The lowest part ends at 94 + 24 = 118, so 160 is below all of them. A name not listed above
    // also ends up here.
    return {100, 160};
}

QByteArray pngPixels() {
    // The same 170 by 24 as the box of a part, so the image is drawn unscaled.
    QImage image(170, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// What a menu shows: its entries' texts with the mnemonics' '&' taken out, "--" for a separator.
QStringList entries(const QMenu &menu) {
    // Texts are gathered whether or not an entry is enabled, so a greyed entry counts as shown.
    QStringList texts;
    for (const QAction *action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("--")
                                        : QString(action->text()).remove(QLatin1Char('&')));
    return texts;
}

// The page's actions that the menu holds, by name.
QStringList pageActionNames(QWebEngineView &view, const QMenu &menu) {
    const QMetaEnum names = QMetaEnum::fromType<QWebEnginePage::WebAction>();
    QStringList found;
    for (const QAction *action : menu.actions()) {
        // Leaving separators out makes this list shorter than that of entries(): the text field's
        // menu has eight texts but six actions.
        if (action->isSeparator())
            continue;
        // Kept when no page action matches, so an entry made by other code shows up as a
        // difference in the comparison.
        QString name = QStringLiteral("not the page's");
        for (int value = 0; value < QWebEnginePage::WebActionCount; ++value) {
            // Compared by pointer, so an entry counts only if it is the very action the view hands
            // out, not one with the same text.
            if (view.pageAction(static_cast<QWebEnginePage::WebAction>(value)) == action)
                name = QString::fromLatin1(names.valueToKey(value));
        }
        found << name;
    }
    return found;
}

// topLevelWidgets() also returns hidden widgets, so a closed menu or a window that was never shown
// must be filtered out.
QList<QWidget *> shownTopLevels() {
    QList<QWidget *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            shown << widget;
    }
    return shown;
}

} // namespace

// The page's context menu in the real window on a real window system: Russian, and only what works.
class tst_PageContextMenu : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void entriesWhereClicked_data();
    void entriesWhereClicked();
    void whatTheEntriesDo_data();
    void whatTheEntriesDo();
    void backAndForward();

private:
    // Types the server's address for the path into the form and waits until the button shows the
    // caption.
    void load(const QString &path, const QString &caption);
    // Returns null when no view is visible.
    QWebEngineView *shownView() const;
    // Returns once the page has run the script; an empty script does nothing.
    void runInPage(const QString &script);
    // Right-clicks the part of the page and returns the menu that opened.
    QMenu *openMenuOn(const QString &part);
    // Clicks the first entry whose text, without '&', equals the given one; fails the test if
    // there is none.
    void choose(QMenu *menu, const QString &entry);

    // Declared before the form, so that on destruction too the form goes first and its pages never
    // outlive their server.
    std::unique_ptr<testsupport::TestHttpServer> m_server;
    std::unique_ptr<TForm1> m_form;
    QTemporaryDir m_workDir;
};

void tst_PageContextMenu::initTestCase() {
    // A skip in initTestCase skips all the test functions, so init never has to show a form
    // without the X server.
    if (!g_realWindowSystem)
        QSKIP("needs Xvfb (scripts/install-deps installs it)");
    QVERIFY(m_workDir.isValid());
    // Relative paths used during the run now resolve in the temporary directory, not where the
    // test was started.
    QDir::setCurrent(m_workDir.path());
}

void tst_PageContextMenu::init() {
    m_server = std::make_unique<testsupport::TestHttpServer>();
    QVERIFY(m_server->listen());
    m_server->setHtmlRoute(QStringLiteral("/first.html"), kFirstPage);
    m_server->setHtmlRoute(QStringLiteral("/second.html"), kSecondPage);
    testsupport::TestHttpServer::Response image;
    image.contentType = "image/png";
    image.body = pngPixels();
    m_server->setRoute(QStringLiteral("/pixel.png"), image);
    // Set before the form exists, so a box asked for during its construction is caught too. QFAIL
    // leaves only the lambda, but the failure is recorded for the running test.
    shell::setMessageBoxInterceptor([](const shell::MessageBoxRequest &request) {
        QFAIL(qPrintable(QStringLiteral("unexpected box: ") + request.text));
    });
    // The flag belongs to the namespace and not to the form, so a value from the previous test
    // could otherwise carry over.
    shell::PageLoaded = false;
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    // A known text lets a row prove that an entry left the clipboard alone: opening the link must
    // still find "before" there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // A failure recorded during init keeps the test function from running.
    load(QStringLiteral("/first.html"), QStringLiteral("Получить ссылки (1)"));
}

// A test may end with its menu still open, as entriesWhereClicked does, so the popup is closed
// before the form is destroyed. The interceptor goes last and still catches boxes raised while the
// form is torn down.
void tst_PageContextMenu::cleanup() {
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_form.reset();
    m_server.reset();
    shell::setMessageBoxInterceptor({});
}

void tst_PageContextMenu::load(const QString &path, const QString &caption) {
    m_form->txtLink->setFocus();
    // Without this the typed keys would be added to whatever address the field already holds.
    m_form->txtLink->clear();
    QTest::keyClicks(m_form->txtLink, m_server->url(path).toString());
    QTest::keyClick(m_form->txtLink, Qt::Key_Return);
    // The caption is the only sign of a finished load, so it must differ from the one shown
    // before; otherwise the wait would end at once.
    QTRY_COMPARE_WITH_TIMEOUT(m_form->cmdGetLinks->text(), caption, 30000);
}

QWebEngineView *tst_PageContextMenu::shownView() const {
    // The browser panel may hold more than one view, so the visible one is looked up on each call
    // instead of being remembered.
    for (QWebEngineView *view : m_form->WebBrowser1->findChildren<QWebEngineView *>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

void tst_PageContextMenu::runInPage(const QString &script) {
    if (script.isEmpty())
        return;
    QWebEngineView *view = shownView();
    QVERIFY(view);
    bool ran = false;
    // runJavaScript returns at once and the answer comes through the event loop, which the wait
    // below keeps running. Without that wait the right-click could reach the page before the
    // selection is made.
    view->page()->runJavaScript(script, [&ran](const QVariant &) { ran = true; });
    QTRY_VERIFY(ran);
}

QMenu *tst_PageContextMenu::openMenuOn(const QString &part) {
    QWebEngineView *view = shownView();
    if (!view || !view->focusProxy())
        return nullptr;
    // The click is hit-tested against what the renderer has laid out: the page's image loaded.
    const bool loaded = QTest::qWaitFor(
        [view] {
            // Two flags, because "no answer yet" and "answered, not loaded" differ: the second
            // ends the inner wait early, and the outer one asks again for up to 20 seconds.
            bool answered = false;
            bool complete = false;
            view->page()->runJavaScript(
                QStringLiteral("(() => { const image = document.getElementById('image');"
                               " return !image || (image.complete && image.naturalWidth > 0); })()"),
                [&answered, &complete](const QVariant &result) {
                    answered = true;
                    complete = result.toBool();
                });
            return QTest::qWaitFor([&answered] { return answered; }, 5000) && complete;
        },
        20000);
    if (!loaded)
        return nullptr;
    // The engine takes mouse input in this child widget, not in the view itself.
    QWidget *surface = view->focusProxy();
    const QPoint place = placeOf(part);
    QMenu *menu = nullptr;
    // A renderer under load may drop a click that comes while it is busy; a second one is what a
    // person would do.
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        // The engine opens its menu on the press and reads where the pointer is first.
        QTest::mouseMove(surface, place);
        QTest::mousePress(surface, Qt::RightButton, {}, place);
        QTest::mouseRelease(surface, Qt::RightButton, {}, place);
        if (QTest::qWaitFor(
                [&menu] {
                    // The assignment is the point: it leaves the menu in the outer variable. A
                    // popup that is not a QMenu gives null and the wait goes on.
                    return (menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) != nullptr;
                },
                10000))
            break;
    }
    // An opened but not yet exposed menu might miss the click that choose sends. Null stands for
    // any failure, so callers verify the result.
    return menu && QTest::qWaitForWindowExposed(menu) ? menu : nullptr;
}

void tst_PageContextMenu::choose(QMenu *menu, const QString &entry) {
    for (QAction *action : menu->actions()) {
        if (QString(action->text()).remove(QLatin1Char('&')) == entry) {
            // A real click at the entry's centre, in the menu's own coordinates, triggers the
            // action and closes the menu as a user's click would.
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no entry ") + entry));
}

void tst_PageContextMenu::entriesWhereClicked_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("script"); // run in the page first
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("actions");

    QTest::newRow("link") << QStringLiteral("link") << QString()
                          << QStringList{QStringLiteral("Открыть ссылку в этом окне"),
                                         QStringLiteral("Скопировать адрес ссылки")}
                          << QStringList{QStringLiteral("OpenLinkInThisWindow"),
                                         QStringLiteral("CopyLinkToClipboard")};
    QTest::newRow("image") << QStringLiteral("image") << QString()
                           << QStringList{QStringLiteral("Скопировать адрес изображения")}
                           << QStringList{QStringLiteral("CopyImageUrlToClipboard")};
    // Texts include the two separators, actions do not, so the lists differ in length.
    QTest::newRow("text field") << QStringLiteral("field") << QString()
                                << QStringList{QStringLiteral("Отменить"),   QStringLiteral("Повторить"),
                                               QStringLiteral("--"),         QStringLiteral("Вырезать"),
                                               QStringLiteral("Копировать"), QStringLiteral("Вставить"),
                                               QStringLiteral("--"),         QStringLiteral("Выделить всё")}
                                << QStringList{QStringLiteral("Undo"),  QStringLiteral("Redo"),
                                               QStringLiteral("Cut"),   QStringLiteral("Copy"),
                                               QStringLiteral("Paste"), QStringLiteral("SelectAll")};
    // The script selects the paragraph first, and the click then lands inside it.
    QTest::newRow("selection") << QStringLiteral("words")
                               << QStringLiteral(
                                      "getSelection().selectAllChildren(document.getElementById('words'))")
                               << QStringList{QStringLiteral("Копировать")}
                               << QStringList{QStringLiteral("Copy")};
    // Back and Forward are listed though a freshly typed page has no history; backAndForward
    // checks when they are enabled.
    QTest::newRow("page") << QStringLiteral("page") << QString()
                          << QStringList{QStringLiteral("Назад"), QStringLiteral("Вперёд"),
                                         QStringLiteral("Перезагрузить")}
                          << QStringList{QStringLiteral("Back"), QStringLiteral("Forward"),
                                         QStringLiteral("Reload")};
}

void tst_PageContextMenu::entriesWhereClicked() {
    QFETCH(QString, part);
    QFETCH(QString, script);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, actions);

    QWebEngineView *view = shownView();
    QVERIFY(view);
    runInPage(script);
    QMenu *menu = openMenuOn(part);
    QVERIFY(menu);
    // The texts check wording and order; the names below check that the entries are the page's own
    // actions.
    QCOMPARE(entries(*menu), texts);
    QCOMPARE(pageActionNames(*view, *menu), actions);
}

void tst_PageContextMenu::whatTheEntriesDo_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<QString>("script"); // run in the page first
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clipboard"); // the path on the server, or the text, after the choice
    QTest::addColumn<QString>("caption");   // the first button's caption after the choice
    QTest::addColumn<QString>("shown");     // the page the window shows then

    // Copying must not navigate, so these rows expect the first page's caption again.
    const QString stays = QStringLiteral("Получить ссылки (1)");
    QTest::newRow("open the link here")
        << QStringLiteral("link") << QString() << QStringLiteral("Открыть ссылку в этом окне")
        << QStringLiteral("before") << QStringLiteral("Получить ссылки (2)")
        << QStringLiteral("/second.html");
    QTest::newRow("copy the link's address")
        << QStringLiteral("link") << QString() << QStringLiteral("Скопировать адрес ссылки")
        << QStringLiteral("/second.html") << stays << QStringLiteral("/first.html");
    QTest::newRow("copy the image's address")
        << QStringLiteral("image") << QString() << QStringLiteral("Скопировать адрес изображения")
        << QStringLiteral("/pixel.png") << stays << QStringLiteral("/first.html");
    QTest::newRow("copy the selection")
        << QStringLiteral("words")
        << QStringLiteral("getSelection().selectAllChildren(document.getElementById('words'))")
        << QStringLiteral("Копировать") << QStringLiteral("some words") << stays
        << QStringLiteral("/first.html");
}

void tst_PageContextMenu::whatTheEntriesDo() {
    QFETCH(QString, part);
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);
    QFETCH(QString, caption);
    QFETCH(QString, shown);
    QFETCH(QString, script);

    runInPage(script);
    QMenu *menu = openMenuOn(part);
    QVERIFY(menu);
    choose(menu, entry);
    // The server's address is known only at run time, so a leading slash marks a path to complete:
    // "/pixel.png" becomes a full URL, while "some words" is compared as it stands.
    const QString expectedClipboard =
        clipboard.startsWith(QLatin1Char('/')) ? m_server->url(clipboard).toString() : clipboard;
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), expectedClipboard, 10000);
    // For the link row this is the real wait, from (1) to (2); the clipboard check before it
    // already holds when the entry is chosen.
    QTRY_COMPARE_WITH_TIMEOUT(m_form->cmdGetLinks->text(), caption, 20000);
    // Nothing opened beside the window, and the window still shows the page it went to.
    QTRY_COMPARE(shownTopLevels(), QList<QWidget *>{m_form.get()});
    QCOMPARE(shownView()->url(), m_server->url(shown));
}

void tst_PageContextMenu::backAndForward() {
    // A typed address starts a page of its own, without history; a followed link goes on in it.
    QWebEngineView *view = shownView();
    QVERIFY(view && view->focusProxy());
    QMenu *menu = openMenuOn(QStringLiteral("page"));
    QVERIFY(menu);
    QVERIFY(!view->pageAction(QWebEnginePage::Back)->isEnabled());
    // openMenuOn takes any active popup menu as its result, so one left open would be mistaken for
    // the next.
    menu->close();
    // Following the link, unlike typing an address, adds to this page's history and so gives Back
    // somewhere to go.
    QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, placeOf(QStringLiteral("link")));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->cmdGetLinks->text(), QStringLiteral("Получить ссылки (2)"), 20000);

    menu = openMenuOn(QStringLiteral("page"));
    QVERIFY(menu);
    // Looked up again, since the view shown after navigation need not be assumed to be the earlier
    // one.
    view = shownView();
    QVERIFY(view->pageAction(QWebEnginePage::Back)->isEnabled());
    QVERIFY(!view->pageAction(QWebEnginePage::Forward)->isEnabled());
    choose(menu, QStringLiteral("Назад"));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->cmdGetLinks->text(), QStringLiteral("Получить ссылки (1)"), 20000);

    menu = openMenuOn(QStringLiteral("page"));
    QVERIFY(menu);
    // Forward was disabled above and becomes available only through the step back just taken.
    QVERIFY(shownView()->pageAction(QWebEnginePage::Forward)->isEnabled());
    choose(menu, QStringLiteral("Вперёд"));
    QTRY_COMPARE_WITH_TIMEOUT(m_form->cmdGetLinks->text(), QStringLiteral("Получить ссылки (2)"), 20000);
}

int main(int argc, char **argv) {
    testsupport::prepareQtTestProcess();
    // The engine's menu comes from its renderer's answer to a real right-click: a window system of
    // the test's own, started before the application object picks its platform.
    testsupport::PrivateXServer xserver;
    // The X server is declared before the application and so is destroyed after it, keeping the
    // display alive while windows still exist.
    g_realWindowSystem = xserver.isRunning();
    if (g_realWindowSystem) {
        // Both variables are read when the application object is constructed, so setting them
        // later would have no effect.
        qputenv("DISPLAY", xserver.display().toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    // The window's own application object, which gives the engine its Russian texts.
    shell::TApplication application(argv[0]);
    // Declared after the application, so the test object and any form it still owns are destroyed
    // while the application exists.
    tst_PageContextMenu test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PageContextMenu.moc"
