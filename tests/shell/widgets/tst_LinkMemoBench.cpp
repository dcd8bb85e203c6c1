#include "shell/widgets/LinkMemo.h"
#include "support/QtTestMain.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <string>
#include <unistd.h>
#include <vector>

using namespace anchortrawler;

namespace {

std::vector<std::u16string> makeLines(std::size_t count, std::size_t from = 0) {
    std::vector<std::u16string> lines;
    lines.reserve(count);
    for (std::size_t i = from; i < from + count; ++i) {
        const std::string number = std::to_string(i);
        const std::u16string digits(number.begin(), number.end());
        lines.push_back(u"http://example.test/p" + digits + u"?q=" + digits);
    }
    return lines;
}

// Resident memory of this process, from /proc (Linux only; 0 elsewhere).
double residentMB() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    if (fields.size() < 2)
        return 0;
    return fields.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double elapsedMs(const QElapsedTimer &timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

// Figures for the list view, printed rather than asserted: the machine is shared and its load
// varies, so the numbers are for reading, not for passing or failing.
class tst_LinkMemoBench : public QObject {
    Q_OBJECT

private slots:
    void appendBatch_data();
    void appendBatch();
    void paintWithAMillionLines();
    void paintWithAVeryLongLine();

private:
    static void showAtWindowSize(shell::LinkMemo &memo);
};

void tst_LinkMemoBench::showAtWindowSize(shell::LinkMemo &memo) {
    memo.resize(1001, 195);
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
}

void tst_LinkMemoBench::appendBatch_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("10000") << 10000;
    QTest::newRow("100000") << 100000;
}

void tst_LinkMemoBench::appendBatch() {
    QFETCH(int, count);
    shell::LinkMemo memo;
    showAtWindowSize(memo);
    std::vector<std::u16string> first = makeLines(static_cast<std::size_t>(count));
    std::vector<std::u16string> second = makeLines(static_cast<std::size_t>(count), first.size());

    // The lines themselves move into the list; what grows beyond them is the view's own.
    const double residentBefore = residentMB();
    QElapsedTimer timer;
    timer.start();
    memo.appendLines(std::move(first));
    memo.viewport()->repaint();
    const double firstMs = elapsedMs(timer);
    const double growthMB = residentMB() - residentBefore;
    timer.restart();
    memo.appendLines(std::move(second));
    memo.viewport()->repaint();
    const double secondMs = elapsedMs(timer);

    qInfo("append %d lines and paint: %.2f ms (resident +%.1f MB); a second batch of %d onto them: %.2f ms",
          count, firstMs, growthMB, count, secondMs);
    QCOMPARE(memo.linkList().lineCount(), static_cast<std::size_t>(2 * count));
}

void tst_LinkMemoBench::paintWithAMillionLines() {
    shell::LinkMemo memo;
    showAtWindowSize(memo);
    std::vector<std::u16string> lines = makeLines(1000000);
    QElapsedTimer timer;
    timer.start();
    memo.appendLines(std::move(lines));
    const double appendMs = elapsedMs(timer);

    constexpr int kPaints = 50;
    timer.restart();
    for (int i = 0; i < kPaints; ++i)
        memo.viewport()->repaint();
    const double paintMs = elapsedMs(timer) / kPaints;

    qInfo("1000000 lines: append %.1f ms; one paint %.3f ms", appendMs, paintMs);
    QCOMPARE(memo.linkList().lineCount(), std::size_t(1000000));
}

void tst_LinkMemoBench::paintWithAVeryLongLine() {
    // A data: address can make a single link of a megabyte; what is shown of it is what costs.
    shell::LinkMemo memo;
    showAtWindowSize(memo);
    std::u16string line = u"data:text/plain;base64,";
    line.append(1000000, u'A');
    const std::size_t length = line.size();
    memo.appendLines({std::move(line), u"short"});

    constexpr int kPaints = 20;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kPaints; ++i)
        memo.viewport()->repaint();
    const double startPaintMs = elapsedMs(timer) / kPaints;

    memo.setSelection(shell::LinkMemo::Position{0, 0}, shell::LinkMemo::Position{0, 0});
    timer.restart();
    QTest::keyClick(&memo, Qt::Key_End);
    memo.viewport()->repaint();
    const double endKeyMs = elapsedMs(timer);
    timer.restart();
    for (int i = 0; i < kPaints; ++i)
        memo.viewport()->repaint();
    const double endPaintMs = elapsedMs(timer) / kPaints;

    qInfo("a line of %zu characters: one paint at its start %.3f ms; End key %.1f ms; one paint at its end "
          "%.1f ms",
          length, startPaintMs, endKeyMs, endPaintMs);
    QCOMPARE(memo.caret().column, length);
}

ANCHORTRAWLER_QTEST_MAIN(tst_LinkMemoBench)
#include "tst_LinkMemoBench.moc"
