#include "shell/widgets/LinkMemo.h"
#include "support/QtTestMain.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace anchortrawler;
using shell::LinkMemo;

using Batches = QList<QStringList>;
using Keys = QList<QPair<int, int>>;

namespace {

std::vector<std::u16string> toLines(const QStringList &texts) {
    std::vector<std::u16string> lines;
    for (const QString &text : texts)
        lines.push_back(text.toStdU16String());
    return lines;
}

// A short list with an empty line, non-Latin text and a character outside the BMP.
const QStringList kLines = {QStringLiteral("http://example.test/a"), QString(),
                            QStringLiteral("ёжик/путь?q=☃"), QStringLiteral("http://example.test/b?q=1"),
                            QStringLiteral("x\U0001D11Ey")};

QFont windowFont() {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    return font;
}

std::unique_ptr<LinkMemo> shownMemo(const QStringList &lines = kLines, QSize size = QSize(400, 195)) {
    auto memo = std::make_unique<LinkMemo>();
    memo->setFont(windowFont());
    memo->resize(size);
    memo->appendLines(toLines(lines));
    memo->show();
    if (!QTest::qWaitForWindowExposed(memo.get()))
        return nullptr;
    return memo;
}

// The point between the characters before and after `column` on a line, worked out from the font
// rather than from the view; column -1 means far right of the text, -2 left of it in the margin, and
// line -1 below the last line.
QPoint pointAt(const LinkMemo &memo, int line, int column) {
    const int count = static_cast<int>(memo.linkList().lineCount());
    const int shownLine = line < 0 ? count : line;
    const QPoint origin = memo.lineOrigin(static_cast<std::size_t>(shownLine));
    const int y = origin.y() + memo.lineHeight() / 2;
    if (column == -1)
        return QPoint(memo.viewport()->width() - 2, y);
    if (column == -2)
        return QPoint(0, y);
    const QString text = QString::fromStdU16String(memo.linkList().line(static_cast<std::size_t>(line)));
    const qreal advance = QFontMetricsF(memo.font(), memo.viewport()).horizontalAdvance(text.left(column));
    return QPoint(origin.x() + static_cast<int>(std::lround(advance)), y);
}

QString expectedText(const QStringList &lines) {
    return lines.join(QLatin1Char('\n'));
}

// Pixels of a line's band in the viewport's image that satisfy `test`.
template <typename Test>
int countPixels(const QImage &image, const LinkMemo &memo, std::size_t line, Test test) {
    const int top = memo.lineOrigin(line).y();
    int found = 0;
    for (int y = std::max(0, top); y < std::min(image.height(), top + memo.lineHeight()); ++y)
        for (int x = 0; x < image.width(); ++x)
            found += test(image.pixelColor(x, y)) ? 1 : 0;
    return found;
}

QImage viewportImage(LinkMemo &memo) {
    memo.viewport()->repaint();
    return memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class tst_LinkMemo : public QObject {
    Q_OBJECT

private slots:
    void init();

    void appendKeepsLinesInOrder_data();
    void appendKeepsLinesInOrder();
    void scrollRangeFollowsTheLines_data();
    void scrollRangeFollowsTheLines();
    void lineHeightComesFromTheFont();
    void mouseDragSelects_data();
    void mouseDragSelects();
    void shiftClickExtendsTheSelection();
    void tripleClickSelectsAll();
    void selectAllAndCopy();
    void contextMenu();
    void keyboardSelection_data();
    void keyboardSelection();
    void pageKeysMoveByAScreen();
    void dragBelowTheViewScrolls();
    void wheelScrollsByLines();
    void frameShowsTheFocus();
    void longLinesAreClippedAndEmptyLinesEmpty();
    void caretPullsTheViewSideways();
    void selectionPaintedInTheStyleColours();
    void typingChangesNothing();
    void aMillionLines();
};

void tst_LinkMemo::init() {
    QGuiApplication::clipboard()->clear();
}

void tst_LinkMemo::appendKeepsLinesInOrder_data() {
    QTest::addColumn<Batches>("batches");
    QTest::newRow("nothing") << Batches{};
    QTest::newRow("one batch") << Batches{{QStringLiteral("a"), QStringLiteral("b")}};
    QTest::newRow("several batches, one empty") << Batches{
        {QStringLiteral("-------------- 01.02.2024 10:00:00"), QStringLiteral("http://x.test/1")},
        {},
        {QStringLiteral("-------------- 01.02.2024 10:00:05"), QString(), QStringLiteral("ссылка")}};
    QTest::newRow("empty lines only") << Batches{{QString(), QString()}, {QString()}};
    QTest::newRow("characters outside the BMP")
        << Batches{{QStringLiteral("\U0001F600"), QStringLiteral("z")}};
}

void tst_LinkMemo::appendKeepsLinesInOrder() {
    QFETCH(Batches, batches);
    LinkMemo memo;
    QStringList all;
    for (const QStringList &batch : batches) {
        memo.appendLines(toLines(batch));
        all += batch;
    }
    QCOMPARE(memo.linkList().lineCount(), static_cast<std::size_t>(all.size()));
    for (qsizetype i = 0; i < all.size(); ++i)
        QCOMPARE(QString::fromStdU16String(memo.linkList().line(static_cast<std::size_t>(i))), all.at(i));
    QString text;
    for (const QString &line : all)
        text += line + QStringLiteral("\r\n");
    QCOMPARE(QString::fromStdU16String(memo.linkList().text()), text);
}

void tst_LinkMemo::scrollRangeFollowsTheLines_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("empty") << 0;
    QTest::newRow("one line") << 1;
    QTest::newRow("a screenful") << -1;
    QTest::newRow("one more than a screenful") << -2;
    QTest::newRow("a thousand") << 1000;
}

void tst_LinkMemo::scrollRangeFollowsTheLines() {
    QFETCH(int, count);
    auto memo = shownMemo({});
    QVERIFY(memo);
    const int visible = memo->visibleLineCount();
    QVERIFY(visible > 3);
    if (count < 0)
        count = visible - 1 - count;

    // In two batches, so that the second one is appended to a scrolled list.
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    memo->appendLines(toLines(lines.mid(0, count / 2)));
    memo->appendLines(toLines(lines.mid(count / 2)));

    QScrollBar *bar = memo->verticalScrollBar();
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), std::max(0, count - visible));
    QCOMPARE(bar->pageStep(), visible);
    QCOMPARE(bar->singleStep(), 1);
    QVERIFY(bar->isVisible());
    QVERIFY(!memo->horizontalScrollBar()->isVisible());
    // The end of the list shows: the last line lies whole inside the viewport.
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(memo->firstVisibleLine(), static_cast<std::size_t>(std::max(0, count - visible)));
    if (count > 0) {
        const QPoint last = memo->lineOrigin(static_cast<std::size_t>(count - 1));
        QVERIFY(last.y() >= 0);
        QVERIFY(last.y() + memo->lineHeight() <= memo->viewport()->height());
    }

    // A taller view needs less scrolling.
    memo->resize(memo->width(), memo->height() + 10 * memo->lineHeight());
    QCOMPARE(bar->maximum(), std::max(0, count - memo->visibleLineCount()));
    QCOMPARE(bar->pageStep(), memo->visibleLineCount());
}

void tst_LinkMemo::lineHeightComesFromTheFont() {
    auto memo = shownMemo();
    QVERIFY(memo);
    const int height = QFontMetrics(windowFont(), memo->viewport()).lineSpacing();
    QCOMPARE(memo->lineHeight(), height);
    QCOMPARE(memo->lineOrigin(3).y() - memo->lineOrigin(2).y(), height);

    QFont bigger = windowFont();
    bigger.setPixelSize(22);
    memo->setFont(bigger);
    QCOMPARE(memo->lineHeight(), QFontMetrics(bigger, memo->viewport()).lineSpacing());
    QCOMPARE(memo->visibleLineCount(),
             (memo->viewport()->height() - memo->lineOrigin(0).y()) / memo->lineHeight());
}

void tst_LinkMemo::mouseDragSelects_data() {
    QTest::addColumn<int>("fromLine");
    QTest::addColumn<int>("fromColumn");
    QTest::addColumn<int>("toLine");
    QTest::addColumn<int>("toColumn");
    QTest::addColumn<QString>("selected");

    QTest::newRow("within a line") << 0 << 7 << 0 << 11 << QStringLiteral("exam");
    QTest::newRow("backwards within a line") << 0 << 11 << 0 << 7 << QStringLiteral("exam");
    QTest::newRow("from the line start") << 3 << 0 << 3 << 4 << QStringLiteral("http");
    QTest::newRow("across lines") << 0 << 19 << 2 << 4 << QStringLiteral("/a\n\nёжик");
    QTest::newRow("backwards across lines") << 3 << 4 << 2 << 5 << QStringLiteral("путь?q=☃\nhttp");
    QTest::newRow("from an empty line") << 1 << 0 << 3 << 4 << QStringLiteral("\nёжик/путь?q=☃\nhttp");
    QTest::newRow("past the end of a line") << 0 << 7 << 0 << -1 << QStringLiteral("example.test/a");
    QTest::newRow("below the last line") << 3 << 20 << -1 << -1 << QStringLiteral("b?q=1\nx\U0001D11Ey");
    QTest::newRow("left of the text") << 2 << 5 << 2 << -2 << QStringLiteral("ёжик/");
    QTest::newRow("no movement") << 2 << 3 << 2 << 3 << QString();
}

void tst_LinkMemo::mouseDragSelects() {
    QFETCH(int, fromLine);
    QFETCH(int, fromColumn);
    QFETCH(int, toLine);
    QFETCH(int, toColumn);
    QFETCH(QString, selected);

    auto memo = shownMemo();
    QVERIFY(memo);
    QWidget *viewport = memo->viewport();
    const QPoint from = pointAt(*memo, fromLine, fromColumn);
    const QPoint to = pointAt(*memo, toLine, toColumn);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    QCOMPARE(memo->hasSelection(), false);
    QTest::mouseMove(viewport, to);
    // The selection follows the mouse while the button is held.
    QCOMPARE(memo->selectedText(), selected);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(memo->selectedText(), selected);
    QCOMPARE(memo->hasSelection(), !selected.isEmpty());

    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
}

void tst_LinkMemo::shiftClickExtendsTheSelection() {
    auto memo = shownMemo();
    QVERIFY(memo);
    QWidget *viewport = memo->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(*memo, 0, 7));
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointAt(*memo, 3, 4));
    QCOMPARE(memo->selectedText(), QStringLiteral("example.test/a\n\nёжик/путь?q=☃\nhttp"));
    // The anchor stays where the first click put it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, pointAt(*memo, 0, 4));
    QCOMPARE(memo->selectedText(), QStringLiteral("://"));
    QCOMPARE(memo->anchor(), (LinkMemo::Position{0, 7}));
    // A plain click starts again.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(*memo, 2, 2));
    QVERIFY(!memo->hasSelection());
    QCOMPARE(memo->caret(), (LinkMemo::Position{2, 2}));
}

void tst_LinkMemo::tripleClickSelectsAll() {
    auto memo = shownMemo();
    QVERIFY(memo);
    const QPoint point = pointAt(*memo, 2, 3);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY(!memo->hasSelection());
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    QCOMPARE(memo->selectedText(), expectedText(kLines));
}

void tst_LinkMemo::selectAllAndCopy() {
    auto memo = shownMemo();
    QVERIFY(memo);
    // Copying without a selection leaves the clipboard alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedText(kLines));
    QCOMPARE(memo->caret(), (LinkMemo::Position{4, 4}));

    // Lines appended later are not part of the earlier selection, but a new Ctrl+A takes them.
    memo->appendLines({u"later"});
    QCOMPARE(memo->selectedText(), expectedText(kLines));
    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(memo->selectedText(), expectedText(QStringList(kLines) << QStringLiteral("later")));

    LinkMemo empty;
    empty.selectAll();
    QVERIFY(!empty.hasSelection());
    QCOMPARE(empty.selectedText(), QString());
}

void tst_LinkMemo::contextMenu() {
    auto memo = shownMemo();
    QVERIFY(memo);
    const auto actionsOf = [](QMenu *menu) {
        QList<QAction *> actions;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                actions << action;
        return actions;
    };

    std::unique_ptr<QMenu> menu(memo->createContextMenu());
    QList<QAction *> actions = actionsOf(menu.get());
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), QStringLiteral("Копировать"));
    QCOMPARE(actions.at(1)->text(), QStringLiteral("Выделить всё"));
    QVERIFY(!actions.at(0)->isEnabled());
    QVERIFY(actions.at(1)->isEnabled());
    actions.at(1)->trigger();
    QCOMPARE(memo->selectedText(), expectedText(kLines));

    menu.reset(memo->createContextMenu());
    actions = actionsOf(menu.get());
    QVERIFY(actions.at(0)->isEnabled());
    actions.at(0)->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), expectedText(kLines));

    // A right click shows that menu.
    const QPoint point = pointAt(*memo, 0, 3);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, memo->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(memo->viewport(), &event);
    QTRY_VERIFY(qobject_cast<QMenu *>(QApplication::activePopupWidget()));
    auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QCOMPARE(actionsOf(shown).at(1)->text(), QStringLiteral("Выделить всё"));
    shown->close();
    QTRY_VERIFY(!QApplication::activePopupWidget());
    // The right click kept the selection.
    QCOMPARE(memo->selectedText(), expectedText(kLines));
}

void tst_LinkMemo::keyboardSelection_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("selected");

    const int shift = int(Qt::ShiftModifier);
    const int shiftControl = int(Qt::ShiftModifier | Qt::ControlModifier);
    QTest::newRow("Shift+End") << 0 << 7 << Keys{{Qt::Key_End, shift}} << QStringLiteral("example.test/a");
    QTest::newRow("Shift+Home") << 0 << 7 << Keys{{Qt::Key_Home, shift}} << QStringLiteral("http://");
    QTest::newRow("Shift+Down twice") << 0 << 0 << Keys{{Qt::Key_Down, shift}, {Qt::Key_Down, shift}}
                                      << QStringLiteral("http://example.test/a\n\n");
    QTest::newRow("Shift+Up onto an empty line")
        << 2 << 0 << Keys{{Qt::Key_Up, shift}} << QStringLiteral("\n");
    QTest::newRow("Shift+Ctrl+End") << 2 << 5 << Keys{{Qt::Key_End, shiftControl}}
                                    << QStringLiteral("путь?q=☃\nhttp://example.test/b?q=1\nx\U0001D11Ey");
    QTest::newRow("Shift+Ctrl+Home") << 1 << 0 << Keys{{Qt::Key_Home, shiftControl}}
                                     << QStringLiteral("http://example.test/a\n");
    QTest::newRow("Shift+Right over a line end")
        << 0 << 20 << Keys{{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}
        << QStringLiteral("a\n\n");
    QTest::newRow("Shift+Left over a line start")
        << 2 << 1 << Keys{{Qt::Key_Left, shift}, {Qt::Key_Left, shift}} << QStringLiteral("\nё");
    QTest::newRow("Shift+Right over a surrogate pair")
        << 4 << 1 << Keys{{Qt::Key_Right, shift}} << QStringLiteral("\U0001D11E");
    QTest::newRow("Shift+Left over a surrogate pair")
        << 4 << 3 << Keys{{Qt::Key_Left, shift}} << QStringLiteral("\U0001D11E");
    QTest::newRow("a move without Shift drops the selection")
        << 0 << 7 << Keys{{Qt::Key_End, shift}, {Qt::Key_End, int(Qt::NoModifier)}} << QString();
    QTest::newRow("Shift+End, then Shift+Left shrinks")
        << 3 << 20 << Keys{{Qt::Key_End, shift}, {Qt::Key_Left, shift}} << QStringLiteral("b?q=");
}

void tst_LinkMemo::keyboardSelection() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(Keys, keys);
    QFETCH(QString, selected);

    auto memo = shownMemo();
    QVERIFY(memo);
    const LinkMemo::Position start{static_cast<std::size_t>(line), static_cast<std::size_t>(column)};
    memo->setSelection(start, start);
    for (const auto &[key, modifiers] : keys)
        QTest::keyClick(memo.get(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(memo->selectedText(), selected);
    QTest::keyClick(memo.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), selected);
}

void tst_LinkMemo::pageKeysMoveByAScreen() {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    auto memo = shownMemo(lines);
    QVERIFY(memo);
    const auto visible = static_cast<std::size_t>(memo->visibleLineCount());

    QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo->firstVisibleLine(), std::size_t(0));
    QCOMPARE(memo->caret(), (LinkMemo::Position{0, 0}));

    QTest::keyClick(memo.get(), Qt::Key_PageDown);
    QCOMPARE(memo->caret().line, visible);
    QCOMPARE(memo->firstVisibleLine(), visible);
    QTest::keyClick(memo.get(), Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(memo->caret().line, 2 * visible);
    QCOMPARE(memo->anchor().line, visible);
    QVERIFY(memo->selectedText().startsWith(QStringLiteral("line %1\n").arg(visible)));
    QTest::keyClick(memo.get(), Qt::Key_PageUp);
    QCOMPARE(memo->caret().line, visible);
    QVERIFY(!memo->hasSelection());
    QVERIFY(memo->firstVisibleLine() <= visible && visible < memo->firstVisibleLine() + visible);

    // The caret pulls the view: Down past the last visible line scrolls by one.
    QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
    for (std::size_t i = 0; i < visible; ++i)
        QTest::keyClick(memo.get(), Qt::Key_Down);
    QCOMPARE(memo->firstVisibleLine(), std::size_t(1));

    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(memo->caret(), (LinkMemo::Position{99, 7}));
    QCOMPARE(memo->firstVisibleLine(), 100 - visible);
    QTest::keyClick(memo.get(), Qt::Key_PageDown);
    QCOMPARE(memo->caret().line, std::size_t(99));
}

void tst_LinkMemo::dragBelowTheViewScrolls() {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    auto memo = shownMemo(lines);
    QVERIFY(memo);
    memo->verticalScrollBar()->setValue(0);
    QWidget *viewport = memo->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, pointAt(*memo, 0, 0));
    const QPoint below(10, viewport->height() + 5);
    QTest::mouseMove(viewport, below);
    // Held there, the selection keeps growing a line at a time.
    QTRY_VERIFY(memo->firstVisibleLine() >= 5);
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, below);
    const std::size_t first = memo->firstVisibleLine();
    QTest::qWait(200);
    QCOMPARE(memo->firstVisibleLine(), first);
    QCOMPARE(memo->anchor(), (LinkMemo::Position{0, 0}));
    QVERIFY(memo->selectedText().startsWith(QStringLiteral("line 0\nline 1\n")));
}

void tst_LinkMemo::wheelScrollsByLines() {
    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QStringLiteral("line %1").arg(i);
    auto memo = shownMemo(lines);
    QVERIFY(memo);
    const std::size_t bottom = memo->firstVisibleLine();
    const QPoint point = pointAt(*memo, static_cast<int>(bottom), 0);
    QWheelEvent wheel(point, memo->viewport()->mapToGlobal(point), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(memo->viewport(), &wheel);
    const std::size_t scrolled = bottom - memo->firstVisibleLine();
    QCOMPARE(scrolled, static_cast<std::size_t>(QApplication::wheelScrollLines()));
    // The lines move, the caret stays where it was.
    QCOMPARE(memo->positionAt(QPoint(1, 1)).line, memo->firstVisibleLine());
    QCOMPARE(memo->caret(), (LinkMemo::Position{}));
}

void tst_LinkMemo::frameShowsTheFocus() {
    auto memo = shownMemo();
    QVERIFY(memo);
    const auto frame = [&memo] {
        memo->repaint();
        const QImage image = memo->grab().toImage();
        // The left edge of the frame, away from the scroll bar.
        return image.copy(0, 0, memo->frameWidth(), image.height());
    };
    memo->clearFocus();
    const QImage unfocused = frame();
    memo->activateWindow();
    memo->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(memo.get()));
    QTRY_VERIFY(memo->hasFocus());
    QVERIFY(frame() != unfocused);
    memo->clearFocus();
    QTRY_COMPARE(frame(), unfocused);
}

void tst_LinkMemo::longLinesAreClippedAndEmptyLinesEmpty() {
    const QString longLine = QStringLiteral("http://example.test/") + QString(5000, QLatin1Char('w'));
    auto memo = shownMemo({longLine, QString(), QStringLiteral("short")});
    QVERIFY(memo);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    memo->setPalette(palette);
    const int width = memo->width();
    QVERIFY(!memo->horizontalScrollBar()->isVisible());
    QCOMPARE(memo->horizontalOffset(), 0);

    const QImage image = viewportImage(*memo);
    const auto dark = [](const QColor &colour) { return qGray(colour.rgb()) < 128; };
    // The long line runs to the right edge and is cut there, not wrapped onto the rows below.
    QImage rightEdge = image.copy(image.width() - 12, 0, 12, image.height());
    QVERIFY(countPixels(rightEdge, *memo, 0, dark) > 0);
    QCOMPARE(countPixels(image, *memo, 1, dark), 0);
    QVERIFY(countPixels(image, *memo, 2, dark) > 0);
    QCOMPARE(countPixels(rightEdge, *memo, 2, dark), 0);
    QCOMPARE(memo->width(), width);
    QCOMPARE(memo->linkList().line(0).size(), static_cast<std::size_t>(longLine.size()));
}

void tst_LinkMemo::caretPullsTheViewSideways() {
    const QString longLine = QStringLiteral("http://example.test/") + QString(5000, QLatin1Char('w'));
    auto memo = shownMemo({longLine, QStringLiteral("short")});
    QVERIFY(memo);
    memo->setSelection(LinkMemo::Position{0, 0}, LinkMemo::Position{0, 0});
    QTest::keyClick(memo.get(), Qt::Key_End);
    QCOMPARE(memo->caret(), (LinkMemo::Position{0, static_cast<std::size_t>(longLine.size())}));
    QVERIFY(memo->horizontalOffset() > 0);
    // The caret, at the end of the long line, lies inside the viewport.
    const int caretX = pointAt(*memo, 0, static_cast<int>(longLine.size())).x();
    QVERIFY2(caretX >= 0 && caretX < memo->viewport()->width(), qPrintable(QString::number(caretX)));
    // Hit-testing follows the offset.
    QCOMPARE(memo->positionAt(QPoint(caretX, pointAt(*memo, 0, 0).y())).column,
             static_cast<std::size_t>(longLine.size()));
    QCOMPARE(memo->positionAt(QPoint(caretX, pointAt(*memo, 1, 0).y())), (LinkMemo::Position{1, 5}));

    QTest::keyClick(memo.get(), Qt::Key_Home);
    QCOMPARE(memo->horizontalOffset(), 0);
    QTest::keyClick(memo.get(), Qt::Key_End);
    QTest::keyClick(memo.get(), Qt::Key_Down);
    QCOMPARE(memo->caret(), (LinkMemo::Position{1, 5}));
    QCOMPARE(memo->horizontalOffset(), 0);
}

void tst_LinkMemo::selectionPaintedInTheStyleColours() {
    auto memo = shownMemo();
    QVERIFY(memo);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    palette.setColor(QPalette::HighlightedText, QColor(255, 255, 0));
    memo->setPalette(palette);
    const auto is = [](QColor wanted) { return [wanted](const QColor &colour) { return colour == wanted; }; };

    QImage image = viewportImage(*memo);
    QCOMPARE(countPixels(image, *memo, 0, is(QColor(0, 0, 255))), 0);
    QVERIFY(countPixels(image, *memo, 0, is(Qt::white)) > 0);

    // Line 0 and the empty line with their line breaks.
    memo->setSelection(LinkMemo::Position{0, 0}, LinkMemo::Position{2, 0});
    image = viewportImage(*memo);
    QVERIFY(countPixels(image, *memo, 0, is(QColor(0, 0, 255))) > 0);
    QVERIFY(countPixels(image, *memo, 0, is(QColor(255, 255, 0))) > 0);
    QVERIFY(countPixels(image, *memo, 1, is(QColor(0, 0, 255))) > 0);
    QCOMPARE(countPixels(image, *memo, 2, is(QColor(0, 0, 255))), 0);
    QCOMPARE(countPixels(image, *memo, 3, is(QColor(0, 0, 255))), 0);
}

void tst_LinkMemo::typingChangesNothing() {
    auto memo = shownMemo();
    QVERIFY(memo);
    memo->setSelection(LinkMemo::Position{0, 0}, LinkMemo::Position{0, 4});
    QTest::keyClicks(memo.get(), QStringLiteral("typed"));
    for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace, Qt::Key_Return})
        QTest::keyClick(memo.get(), key);
    QTest::keyClick(memo.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(memo.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(memo->linkList().lineCount(), static_cast<std::size_t>(kLines.size()));
    QCOMPARE(QString::fromStdU16String(memo->linkList().line(0)), kLines.at(0));
    QCOMPARE(memo->selectedText(), QStringLiteral("http"));
}

void tst_LinkMemo::aMillionLines() {
    auto memo = shownMemo({});
    QVERIFY(memo);
    constexpr int kBatches = 10;
    constexpr int kBatch = 100000;
    std::size_t characters = 0;
    for (int batch = 0; batch < kBatches; ++batch) {
        std::vector<std::u16string> lines;
        lines.reserve(kBatch);
        for (int i = 0; i < kBatch; ++i) {
            lines.push_back(
                QStringLiteral("http://example.test/p%1").arg(batch * kBatch + i).toStdU16String());
            characters += lines.back().size();
        }
        memo->appendLines(std::move(lines));
        memo->viewport()->repaint();
    }
    constexpr std::size_t kCount = std::size_t(kBatches) * kBatch;
    const auto visible = static_cast<std::size_t>(memo->visibleLineCount());
    QCOMPARE(memo->linkList().lineCount(), kCount);
    QCOMPARE(memo->verticalScrollBar()->maximum(), static_cast<int>(kCount - visible));
    QCOMPARE(memo->firstVisibleLine(), kCount - visible);

    // What is hit at the top of the viewport is the line the scroll bar says.
    memo->verticalScrollBar()->setValue(500000);
    memo->viewport()->repaint();
    QCOMPARE(memo->positionAt(pointAt(*memo, 500000, 0)), (LinkMemo::Position{500000, 0}));
    QCOMPARE(memo->positionAt(QPoint(1, 1)).line, std::size_t(500000));

    QTest::keyClick(memo.get(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(memo->firstVisibleLine(), std::size_t(0));
    QTest::keyClick(memo.get(), Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(memo->firstVisibleLine(), kCount - visible);
    QCOMPARE(memo->caret().line, kCount - 1);

    QTest::keyClick(memo.get(), Qt::Key_A, Qt::ControlModifier);
    const QString all = memo->selectedText();
    QCOMPARE(static_cast<std::size_t>(all.size()), characters + kCount - 1);
    QVERIFY(all.startsWith(QStringLiteral("http://example.test/p0\nhttp://example.test/p1\n")));
    QVERIFY(all.endsWith(QStringLiteral("\nhttp://example.test/p999999")));
}

ANCHORTRAWLER_QTEST_MAIN(tst_LinkMemo)
#include "tst_LinkMemo.moc"
