#include "shell/desktop/ApplicationTitle.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/resources/TStyleManager.h"
#include "support/QtTestMain.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <vector>

using namespace anchortrawler::shell;

class tst_StartupStyle : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void findsStyleInAnyCase_data();
    void findsStyleInAnyCase();
    void missingStyleShowsCloseBox_data();
    void missingStyleShowsCloseBox();
    void missingStyleWithoutErrorIsSilent();

    void panelTwoKeepsItsBlack();
    void placeholderStaysVisible();

    void parseStyle_data();
    void parseStyle();

private:
    std::vector<MessageBoxRequest> m_boxes;
};

void tst_StartupStyle::init() {
    m_boxes.clear();
    setMessageBoxInterceptor([this](const MessageBoxRequest &request) { m_boxes.push_back(request); });
}

void tst_StartupStyle::cleanup() {
    setMessageBoxInterceptor({});
    qApp->setStyleSheet(QString());
}

void tst_StartupStyle::findsStyleInAnyCase_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("declared spelling") << "Charcoal Dark Slate";
    QTest::newRow("lower case") << "charcoal dark slate";
    QTest::newRow("upper case") << "CHARCOAL DARK SLATE";
    QTest::newRow("mixed case") << "cHARCOAL dARK sLATE";
}

void tst_StartupStyle::findsStyleInAnyCase() {
    QFETCH(QString, name);
    qApp->setStyleSheet(QString());

    QVERIFY(TStyleManager::TrySetStyle(name, true));
    QVERIFY(m_boxes.empty());
    QCOMPARE(TStyleManager::activeStyleName(), QStringLiteral("Charcoal Dark Slate"));
    QVERIFY(qApp->styleSheet().contains(QLatin1String("QPushButton:hover")));
    // Charcoal: the window and the fields are dark, their text light.
    const QPalette palette = QApplication::palette();
    QVERIFY(palette.color(QPalette::Window).lightness() < 70);
    QVERIFY(palette.color(QPalette::Base).lightness() < 70);
    QVERIFY(palette.color(QPalette::WindowText).lightness() > 180);
    QVERIFY(palette.color(QPalette::Text).lightness() > 180);
    // Slate: the selection is a blue-grey, blue above red.
    const QColor highlight = palette.color(QPalette::Highlight);
    QVERIFY(highlight.blue() > highlight.red());
    // Under the style sheet lies Fusion, whatever the platform's default.
    qApp->setStyleSheet(QString());
    QCOMPARE(QApplication::style()->name(), QStringLiteral("fusion"));
}

void tst_StartupStyle::missingStyleShowsCloseBox_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("unknown") << "Carbon";
    QTest::newRow("part of the name") << "Charcoal Dark";
    QTest::newRow("resource name, not the declared one") << "CHARCOALDARKSLATE";
    QTest::newRow("empty") << "";
}

void tst_StartupStyle::missingStyleShowsCloseBox() {
    QFETCH(QString, name);
    QVERIFY(TStyleManager::TrySetStyle(u"Charcoal Dark Slate", false));
    const QString sheet = qApp->styleSheet();

    QVERIFY(!TStyleManager::TrySetStyle(name, true));
    QCOMPARE(m_boxes.size(), std::size_t(1));
    const MessageBoxRequest &box = m_boxes.front();
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Close));
    QCOMPARE(box.text, QStringLiteral("Style '%1' not found").arg(name));
    QCOMPARE(box.caption, applicationTitle());
    // The look stays as it was.
    QCOMPARE(qApp->styleSheet(), sheet);
    QCOMPARE(TStyleManager::activeStyleName(), QStringLiteral("Charcoal Dark Slate"));
}

void tst_StartupStyle::missingStyleWithoutErrorIsSilent() {
    QVERIFY(!TStyleManager::TrySetStyle(u"Carbon", false));
    QVERIFY(m_boxes.empty());
}

void tst_StartupStyle::panelTwoKeepsItsBlack() {
    QVERIFY(TStyleManager::TrySetStyle(u"Charcoal Dark Slate", false));

    QWidget window;
    window.resize(300, 200);
    auto *panel = new QFrame(&window);
    panel->setObjectName(QStringLiteral("Panel2"));
    panel->setGeometry(0, 0, 300, 100);
    auto *other = new QFrame(&window);
    other->setGeometry(0, 100, 300, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage picture = window.grab().toImage();
    const QColor panelColour = picture.pixelColor(150, 50);
    QCOMPARE(panelColour, QColor(Qt::black));
    // The rest of the window takes the theme's charcoal, not black.
    const QColor windowColour = picture.pixelColor(150, 150);
    QCOMPARE(windowColour, QApplication::palette().color(QPalette::Window));
    QVERIFY(windowColour != QColor(Qt::black));
}

void tst_StartupStyle::placeholderStaysVisible() {
    QVERIFY(TStyleManager::TrySetStyle(u"Charcoal Dark Slate", false));

    QLineEdit field;
    field.setPlaceholderText(QStringLiteral("Укажите URL страницы"));
    field.resize(300, 21);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));

    const QColor background = field.palette().color(QPalette::Base);
    const QColor placeholder = field.palette().color(QPalette::PlaceholderText);
    QVERIFY2(qAbs(placeholder.lightness() - background.lightness()) > 60,
             qPrintable(placeholder.name() + QLatin1Char('/') + background.name()));

    // Drawn, the cue text leaves pixels clearly lighter than the field.
    const QImage picture = field.grab().toImage();
    int lightest = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x)
            lightest = qMax(lightest, picture.pixelColor(x, y).lightness());
    QVERIFY(lightest > background.lightness() + 50);
}

void tst_StartupStyle::parseStyle_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sheet");

    QTest::newRow("header and sheet")
        << QByteArray("Name: Test\nWindow: #101010\nDisabled.Text: #202020\n\nQWidget {}\n") << true << "Test"
        << "QWidget {}\n";
    QTest::newRow("CR LF lines") << QByteArray("Name: Test\r\nWindow: #101010\r\n\r\nQLabel {}") << true
                                 << "Test"
                                 << "QLabel {}";
    QTest::newRow("header only") << QByteArray("Name: Only a name") << true << "Only a name"
                                 << "";
    QTest::newRow("no name") << QByteArray("Window: #101010\n\nQWidget {}") << false << ""
                             << "";
    QTest::newRow("unknown colour role") << QByteArray("Name: T\nWindowFrame: #101010\n\n") << false << ""
                                         << "";
    QTest::newRow("bad colour") << QByteArray("Name: T\nWindow: charcoalish\n\n") << false << ""
                                << "";
    QTest::newRow("line without key") << QByteArray("Name: T\nWindow #101010\n\n") << false << ""
                                      << "";
    QTest::newRow("empty file") << QByteArray() << false << ""
                                << "";
}

void tst_StartupStyle::parseStyle() {
    QFETCH(QByteArray, file);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(QString, sheet);

    const auto style = TStyleManager::parseStyle(file);
    QCOMPARE(style.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(style->name, name);
    QCOMPARE(style->styleSheet, sheet);
    if (file.contains("Window: #101010"))
        QCOMPARE(style->palette().color(QPalette::Active, QPalette::Window), QColor(0x10, 0x10, 0x10));
    if (file.contains("Disabled.Text"))
        QCOMPARE(style->palette().color(QPalette::Disabled, QPalette::Text), QColor(0x20, 0x20, 0x20));
}

ANCHORTRAWLER_QTEST_MAIN(tst_StartupStyle)

#include "tst_StartupStyle.moc"
