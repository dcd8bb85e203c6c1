#include "shell/browser/TWebBrowser.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/desktop/UrlOpener.h"
#include "shell/resources/MakerSettings.h"
#include "shell/widgets/CueLineEdit.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/widgets/TEsVersionLabel.h"
#include "shell/widgets/TImage.h"
#include "shell/widgets/TSplitter.h"
#include "shell/window/DockLayout.h"
#include "shell/window/Unit1.h"
#include "support/QtTestMain.h"
#include "support/TestHttpServer.h"
#include "versioninfo/ProgramFileVersion.h"

#include <QClipboard>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <memory>
#include <stdexcept>

using namespace anchortrawler;
using shell::TForm1;

namespace {

// Counts the key presses that reach a widget after its children passed them on.
class KeyPressCounter : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            ++count;
        }
        return false;
    }
};

} // namespace

class tst_Window : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keyRectangles_data();
    void keyRectangles();
    void controlsAndParents();
    void texts();
    void fonts();
    void minimumWidth();
    void tabOrderAndFocus();
    void cueTextHiddenWhileFocused();
    void enterIsSwallowed_data();
    void enterIsSwallowed();
    void browserPanelWidth();
    void listCanBeSelectedAndCopied();
    void centredOnTheScreen();
    void splitterLimitsInTheGroupBox();
    void versionLabel();
    void bannerClick_data();
    void bannerClick();
    void errorLeavingAHandler();
    void pageNotLoadedMessage_data();
    void pageNotLoadedMessage();
    void loadAndGatherOnARealPage();

private:
    std::unique_ptr<TForm1> m_form;
    QList<shell::MessageBoxRequest> m_boxes;
    QList<QUrl> m_opened;
    QTemporaryDir m_workDir;
    QString m_previousDir;
};

void tst_Window::initTestCase() {
    QVERIFY(m_workDir.isValid());
    m_previousDir = QDir::currentPath();
    QDir::setCurrent(m_workDir.path());
}

void tst_Window::init() {
    m_boxes.clear();
    m_opened.clear();
    shell::setMessageBoxInterceptor(
        [this](const shell::MessageBoxRequest &request) { m_boxes.append(request); });
    shell::setUrlOpener([this](const QUrl &url) {
        m_opened.append(url);
        return true;
    });
    shell::PageLoaded = false;
    m_form = std::make_unique<TForm1>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
}

void tst_Window::cleanup() {
    m_form.reset();
    shell::setMessageBoxInterceptor({});
    shell::setUrlOpener({});
}

void tst_Window::keyRectangles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("Panel2") << QStringLiteral("Panel2") << QRect(0, 0, 1022, 145);
    QTest::newRow("Image1") << QStringLiteral("Image1") << QRect(0, 0, 1022, 148);
    QTest::newRow("EsVersionLabel1") << QStringLiteral("EsVersionLabel1") << QRect(0, 145, 1022, 21);
    QTest::newRow("GroupBox1") << QStringLiteral("GroupBox1") << QRect(2, 168, 1018, 315);
    QTest::newRow("Label1") << QStringLiteral("Label1") << QRect(5, 15, 1008, 13);
    QTest::newRow("txtLink") << QStringLiteral("txtLink") << QRect(3, 32, 1012, 21);
    QTest::newRow("txtLinks") << QStringLiteral("txtLinks") << QRect(2, 56, 1001, 195);
    QTest::newRow("Splitter1") << QStringLiteral("Splitter1") << QRect(1006, 56, 3, 195);
    QTest::newRow("pnlWEbBrowser") << QStringLiteral("pnlWEbBrowser") << QRect(1012, 56, 1, 195);
    QTest::newRow("cmdGetLinks") << QStringLiteral("cmdGetLinks") << QRect(5, 254, 1008, 25);
    QTest::newRow("cmdGetFrameLinks") << QStringLiteral("cmdGetFrameLinks") << QRect(5, 285, 1008, 25);
    QTest::newRow("WebBrowser1 gets no width") << QStringLiteral("WebBrowser1") << QRect(1, 4, 0, 187);
}

void tst_Window::keyRectangles() {
    QFETCH(QString, name);
    QFETCH(QRect, expected);
    QCOMPARE(m_form->size(), QSize(1022, 485));
    auto *control = m_form->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), expected);
}

void tst_Window::controlsAndParents() {
    const QList<std::pair<QString, QString>> parents = {
        {QStringLiteral("EsVersionLabel1"), QString()},
        {QStringLiteral("GroupBox1"), QString()},
        {QStringLiteral("Panel2"), QString()},
        {QStringLiteral("Splitter1"), QStringLiteral("GroupBox1")},
        {QStringLiteral("Label1"), QStringLiteral("GroupBox1")},
        {QStringLiteral("txtLink"), QStringLiteral("GroupBox1")},
        {QStringLiteral("txtLinks"), QStringLiteral("GroupBox1")},
        {QStringLiteral("cmdGetLinks"), QStringLiteral("GroupBox1")},
        {QStringLiteral("cmdGetFrameLinks"), QStringLiteral("GroupBox1")},
        {QStringLiteral("pnlWEbBrowser"), QStringLiteral("GroupBox1")},
        {QStringLiteral("WebBrowser1"), QStringLiteral("pnlWEbBrowser")},
        {QStringLiteral("Image1"), QStringLiteral("Panel2")}};
    for (const auto &[name, parentName] : parents) {
        auto *control = m_form->findChild<QWidget *>(name);
        QVERIFY2(control, qPrintable(name));
        QCOMPARE(control->parentWidget(),
                 parentName.isEmpty() ? m_form.get() : m_form->findChild<QWidget *>(parentName));
    }
    QVERIFY(qobject_cast<browser::TWebBrowser *>(m_form->WebBrowser1));
    QCOMPARE(m_form->Splitter1->MinSize(), 193);
    QCOMPARE(m_form->txtLinks->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(m_form->txtLinks->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(m_form->txtLinks->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(m_form->txtLinks->minimumWidth(), 193);
    QCOMPARE(m_form->txtLinks->linkList().lineCount(), std::size_t(0));
    QVERIFY(!shell::PageLoaded);
}

void tst_Window::texts() {
    QCOMPARE(m_form->windowTitle(), QStringLiteral("Anchortrawler - граббер всех ссылок с web-страницы"));
    QCOMPARE(m_form->cmdGetLinks->text(), QStringLiteral("Получить ссылки"));
    QCOMPARE(m_form->cmdGetFrameLinks->text(), QStringLiteral("Получить ссылки со страницы с фреймами"));
    QCOMPARE(m_form->Label1->text(),
             QStringLiteral("Укажите адрес и нажмите клавишу \"Enter\", после загрузки web страницы нажмите "
                            "\"Получить ссылки\" или \"Получить ссылки со страницы с фреймами\":"));
    QCOMPARE(m_form->txtLink->text(), QString());
    QCOMPARE(m_form->txtLink->TextHint(), QStringLiteral("Укажите URL страницы"));
    QCOMPARE(m_form->GroupBox1->title(), QString());
}

void tst_Window::fonts() {
    QCOMPARE(m_form->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(m_form->font().pixelSize(), 11);
    QCOMPARE(m_form->txtLink->font().pixelSize(), 11);
    QCOMPARE(m_form->EsVersionLabel1->font().family(), QStringLiteral("Segoe UI"));
    QCOMPARE(m_form->EsVersionLabel1->font().pixelSize(), 16);
}

void tst_Window::minimumWidth() {
    QCOMPARE(m_form->minimumWidth(), 600);
    m_form->resize(400, 300);
    QCOMPARE(m_form->width(), 600);
    QCOMPARE(m_form->height(), 300);
    // The list keeps the width that is left; the buttons follow the width.
    QTRY_COMPARE(m_form->cmdGetLinks->width(), 600 - 4 - 4 - 6);
    // 592 of working width less the panel (1 and its margins 3 + 3), the splitter (3) and the list's margin
    // (3).
    QCOMPARE(m_form->txtLinks->width(), 579);
}

void tst_Window::tabOrderAndFocus() {
    QTRY_COMPARE(QApplication::focusWidget(), m_form->txtLink);
    const QList<QWidget *> order = {m_form->txtLinks, m_form->cmdGetLinks, m_form->cmdGetFrameLinks};
    for (QWidget *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }
}

void tst_Window::cueTextHiddenWhileFocused() {
    QTRY_VERIFY(m_form->txtLink->hasFocus());
    QVERIFY(!m_form->txtLink->isCueShown());
    QTest::keyClick(m_form->txtLink, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), m_form->txtLinks);
    QVERIFY(m_form->txtLink->isCueShown());
    QCOMPARE(m_form->txtLink->placeholderText(), QStringLiteral("Укажите URL страницы"));

    // Text hides the cue even without the focus.
    m_form->txtLink->setText(QStringLiteral("x"));
    QVERIFY(!m_form->txtLink->isCueShown());
}

void tst_Window::enterIsSwallowed_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");

    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << false;
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Return held down") << int(Qt::Key_Return) << int(Qt::ControlModifier) << true;
}

void tst_Window::enterIsSwallowed() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);

    KeyPressCounter counter;
    m_form->GroupBox1->installEventFilter(&counter);
    QTest::keyClicks(m_form->txtLink, QStringLiteral("not an address"));
    QKeyEvent press(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QStringLiteral("\r"),
                    autoRepeat);
    QCoreApplication::sendEvent(m_form->txtLink, &press);
    // The field keeps its text and the key goes no further than the field.
    QCOMPARE(m_form->txtLink->text(), QStringLiteral("not an address"));
    QCOMPARE(counter.count, 0);
    QVERIFY(m_boxes.isEmpty());
    m_form->GroupBox1->removeEventFilter(&counter);
}

void tst_Window::browserPanelWidth() {
    QCOMPARE(m_form->pnlWEbBrowser->width(), 1);
    QCOMPARE(m_form->WebBrowser1->width(), 0);
    // While the browser has no width its page is laid out at the width it opens at, so opening it
    // does not lay the page out again.
    const QSize viewWhileCollapsed = m_form->WebBrowser1->view()->size();
    emit m_form->WebBrowser1->OnNavigateComplete2();
    QVERIFY(shell::PageLoaded);
    QCOMPARE(m_form->pnlWEbBrowser->geometry(), QRect(813, 56, 200, 195));
    QCOMPARE(m_form->Splitter1->geometry(), QRect(807, 56, 3, 195));
    QCOMPARE(m_form->txtLinks->geometry(), QRect(2, 56, 802, 195));
    QCOMPARE(m_form->WebBrowser1->geometry(), QRect(1, 4, 197, 187));
    QCOMPARE(viewWhileCollapsed, QSize(197, 187));
    QCOMPARE(m_form->WebBrowser1->view()->geometry(), QRect(0, 0, 197, 187));
    // No document yet: the captions keep their design texts.
    QCOMPARE(m_form->cmdGetLinks->text(), QStringLiteral("Получить ссылки"));
    QVERIFY(m_boxes.isEmpty());
}

void tst_Window::listCanBeSelectedAndCopied() {
    m_form->txtLinks->appendLines({u"-------------- header", u"http://example.test/a", u""});
    m_form->txtLinks->appendLines({u"http://example.test/b"});
    QCOMPARE(m_form->txtLinks->linkList().lineCount(), std::size_t(4));
    QCOMPARE(
        QString::fromStdU16String(m_form->txtLinks->linkList().text()),
        QStringLiteral("-------------- header\r\nhttp://example.test/a\r\n\r\nhttp://example.test/b\r\n"));

    // Typing does not change a read-only list; selecting all and copying does work.
    m_form->txtLinks->setFocus();
    QTRY_VERIFY(m_form->txtLinks->hasFocus());
    QTest::keyClicks(m_form->txtLinks, QStringLiteral("typed"));
    QTest::keyClick(m_form->txtLinks, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_form->txtLinks, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             QStringLiteral("-------------- header\nhttp://example.test/a\n\nhttp://example.test/b"));
    QCOMPARE(m_form->txtLinks->linkList().lineCount(), std::size_t(4));
}

void tst_Window::centredOnTheScreen() {
    // A window smaller than the test screen, so that no edge of it is held back by the screen's.
    TForm1 form;
    form.resize(700, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect available = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    QCOMPARE(frame.x() - available.x(), (available.width() - frame.width()) / 2);
    QCOMPARE(frame.y() - available.y(), (available.height() - frame.height()) / 2);
}

void tst_Window::splitterLimitsInTheGroupBox() {
    emit m_form->WebBrowser1->OnNavigateComplete2();
    auto drag = [this](int by) {
        auto *splitter = m_form->Splitter1;
        const QPointF start(1, 50);
        QMouseEvent press(QEvent::MouseButtonPress, start, splitter->mapToGlobal(start), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter, &press);
        const QPointF end(1 + by, 50);
        QMouseEvent release(QEvent::MouseButtonRelease, end, splitter->mapToGlobal(end), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(splitter, &release);
    };
    // The widest the panel may get: 1018 - 193 - 3.
    drag(-2000);
    QCOMPARE(m_form->pnlWEbBrowser->width(), 822);
    // What is left for the list would be less than its minimum width, which holds.
    QCOMPARE(m_form->txtLinks->width(), 193);
    drag(2000);
    QCOMPARE(m_form->pnlWEbBrowser->width(), 0);
    // The next completed navigation opens the panel to 200 again.
    emit m_form->WebBrowser1->OnNavigateComplete2();
    QCOMPARE(m_form->pnlWEbBrowser->width(), 200);
}

void tst_Window::versionLabel() {
    const QString expected = QStringLiteral("Anchortrawler - граббер всех ссылок с web-страницы, версия ") +
                             QString::fromStdString(versioninfo::programFileVersion().toString());
    QCOMPARE(m_form->EsVersionLabel1->text(), expected);
    QCOMPARE(m_form->EsVersionLabel1->VersionText(),
             QStringLiteral("Anchortrawler - граббер всех ссылок с web-страницы, версия "));
    QVERIFY(m_form->EsVersionLabel1->alignment() & Qt::AlignHCenter);
    // Its tooltip names the engine as the engine's library says it at run time.
    const QString engine = m_form->EsVersionLabel1->toolTip();
    QVERIFY2(engine.contains(QStringLiteral("Chromium ") + QLatin1String(qWebEngineChromiumVersion())),
             qPrintable(engine));
    QVERIFY2(engine.contains(QStringLiteral("исправления безопасности по Chromium ") +
                             QLatin1String(qWebEngineChromiumSecurityPatchVersion())),
             qPrintable(engine));

    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(m_form->EsVersionLabel1, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Version has been copied to clipboard!"));
    // It goes away by itself after about a second.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
}

void tst_Window::bannerClick_data() {
    QTest::addColumn<QPoint>("where");
    QTest::newRow("on the picture") << QPoint(100, 70);
    QTest::newRow("right of the picture") << QPoint(1000, 20);
    QTest::newRow("bottom row of the strip") << QPoint(900, 144);
}

void tst_Window::bannerClick() {
    QFETCH(QPoint, where);
    QVERIFY(!m_form->Image1->picture().isNull());
    QCOMPARE(m_form->Image1->cursor().shape(), Qt::PointingHandCursor);
    QWidget *target = m_form->childAt(where);
    QCOMPARE(target, m_form->Image1);
    QCOMPARE(target->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(m_form.get(), where));
    QCOMPARE(m_opened, QList<QUrl>{QUrl(QString::fromLatin1(shell::maker::kWebPage))});
    QVERIFY(m_boxes.isEmpty());
}

void tst_Window::errorLeavingAHandler() {
    QVERIFY(!m_form->runHandler([] { throw std::runtime_error("Something broke"); }));
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).icon, QMessageBox::Critical);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("Something broke."));
    QCOMPARE(m_boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // The window goes on working.
    QVERIFY(m_form->isVisible());
    QVERIFY(m_form->runHandler([] {}));
    m_form->cmdGetLinks->click();
    QCOMPARE(m_boxes.size(), 2);
    QCOMPARE(m_boxes.at(1).text, QStringLiteral("Загрузите страницу сначала!"));
}

void tst_Window::pageNotLoadedMessage_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("cmdGetLinks") << QStringLiteral("cmdGetLinks");
    QTest::newRow("cmdGetFrameLinks") << QStringLiteral("cmdGetFrameLinks");
}

void tst_Window::pageNotLoadedMessage() {
    QFETCH(QString, button);
    m_form->findChild<QPushButton *>(button)->click();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("Загрузите страницу сначала!"));
    QCOMPARE(m_boxes.at(0).icon, QMessageBox::NoIcon);
    QCOMPARE(m_form->txtLinks->linkList().lineCount(), std::size_t(0));
    QVERIFY(!shell::PageLoaded);
}

void tst_Window::loadAndGatherOnARealPage() {
    testsupport::TestHttpServer server;
    QVERIFY(server.listen());
    server.setHtmlRoute(QStringLiteral("/page.html"),
                        "<!DOCTYPE html><html><body><a href=\"http://example.test/a\">a</a>"
                        "<a href=\"http://example.test/b\">b</a><a href=\"http://example.test/a\">a</a>"
                        "</body></html>");
    const QString address = server.url(QStringLiteral("/page.html")).toString();

    QSignalSpy completed(m_form->WebBrowser1, &browser::TWebBrowser::OnNavigateComplete2);
    m_form->txtLink->setFocus();
    QTest::keyClicks(m_form->txtLink, address);
    QTest::keyClick(m_form->txtLink, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_form->cmdGetLinks->text(), QStringLiteral("Получить ссылки (3)"), 30000);
    QTRY_COMPARE(m_form->cmdGetFrameLinks->text(),
                 QStringLiteral("Получить ссылки (3) со страницы с фреймами (0)"));
    QVERIFY(shell::PageLoaded);
    QCOMPARE(m_form->pnlWEbBrowser->width(), 200);
    QCOMPARE(m_form->txtLink->text(), address);

    m_form->cmdGetLinks->click();
    QVERIFY(!shell::PageLoaded);
    const auto &list = m_form->txtLinks->linkList();
    QCOMPARE(list.lineCount(), std::size_t(4));
    QVERIFY(QString::fromStdU16String(list.line(0)).startsWith(QStringLiteral("-------------- ")));
    QCOMPARE(QString::fromStdU16String(list.line(1)), QStringLiteral("http://example.test/a"));
    QCOMPARE(QString::fromStdU16String(list.line(2)), QStringLiteral("http://example.test/b"));
    QCOMPARE(QString::fromStdU16String(list.line(3)), QStringLiteral("http://example.test/a"));
    // The view shows what the list holds.
    m_form->txtLinks->selectAll();
    QCOMPARE(m_form->txtLinks->selectedText() + QLatin1Char('\n'),
             QString::fromStdU16String(list.text()).remove(QLatin1Char('\r')));
    QVERIFY(m_boxes.isEmpty());

    m_form->cmdGetFrameLinks->click();
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("Загрузите страницу сначала!"));
    QCOMPARE(list.lineCount(), std::size_t(4));
}

ANCHORTRAWLER_QTEST_MAIN(tst_Window)
#include "tst_Window.moc"
