// Figures of the list view alone (LinkMemo, no engine), printed rather than asserted: the machine is
// shared and its load varies, so the numbers are for reading. One process is one run; bench/run
// starts it once per run and hands the JSON files (--out) to report.mjs. A figure whose run went
// wrong (the list not holding what was appended, the caret not at the line's end) fails the program.

#include "shell/widgets/LinkMemo.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <cstdio>
#include <exception>
#include <stdexcept>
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

void require(bool holds, const std::string &what) {
    if (!holds)
        throw std::runtime_error(what);
}

// The list at the size it has in the main window, shown, so that a paint draws real lines.
void showAtWindowSize(shell::LinkMemo &memo) {
    memo.resize(1001, 195);
    memo.show();
    require(QTest::qWaitForWindowExposed(&memo), "the list view was never exposed");
}

void appendBatch(int count, QJsonObject &figures) {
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

    std::printf("append %d lines and paint: %.2f ms (resident +%.1f MB); a second batch of %d onto them: "
                "%.2f ms\n",
                count, firstMs, growthMB, count, secondMs);
    require(memo.linkList().lineCount() == static_cast<std::size_t>(2 * count),
            "the list does not hold both batches of " + std::to_string(count));
    const QString key = QString::number(count);
    figures[QStringLiteral("append") + key] = firstMs;
    figures[QStringLiteral("append") + key + QStringLiteral("ResidentMB")] = growthMB;
    figures[QStringLiteral("appendSecond") + key] = secondMs;
}

void paintWithAMillionLines(QJsonObject &figures) {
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

    std::printf("1000000 lines: append %.1f ms; one paint %.3f ms\n", appendMs, paintMs);
    require(memo.linkList().lineCount() == 1000000, "the list does not hold the 1000000 lines");
    figures[QStringLiteral("millionAppend")] = appendMs;
    figures[QStringLiteral("millionPaint")] = paintMs;
}

void paintWithAVeryLongLine(QJsonObject &figures) {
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

    std::printf("a line of %zu characters: one paint at its start %.3f ms; End key %.1f ms; one paint at its "
                "end %.1f ms\n",
                length, startPaintMs, endKeyMs, endPaintMs);
    require(memo.caret().column == length, "End did not put the caret at the end of the long line");
    figures[QStringLiteral("longLineLength")] = static_cast<double>(length);
    figures[QStringLiteral("longLineStartPaint")] = startPaintMs;
    figures[QStringLiteral("longLineEndKey")] = endKeyMs;
    figures[QStringLiteral("longLineEndPaint")] = endPaintMs;
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The screen resolution the Qt tests assume, so that the lines measure alike on every machine.
    application.setAttribute(Qt::AA_Use96Dpi, true);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Prints how fast the list view appends and paints."));
    parser.addHelpOption();
    const QCommandLineOption outOption(
        QStringLiteral("out"), QStringLiteral("Also write the figures as JSON."), QStringLiteral("file"));
    parser.addOption(outOption);
    parser.process(application);

    try {
        QJsonObject figures;
        appendBatch(10000, figures);
        appendBatch(100000, figures);
        paintWithAMillionLines(figures);
        paintWithAVeryLongLine(figures);
        std::fflush(stdout);
        if (parser.isSet(outOption)) {
            QFile out(parser.value(outOption));
            if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(figures).toJson()) < 0)
                throw std::runtime_error("cannot write " + parser.value(outOption).toStdString());
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "listview_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
