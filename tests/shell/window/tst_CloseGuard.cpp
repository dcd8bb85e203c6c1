#include "shell/window/CloseGuard.h"
#include "support/QtTestMain.h"

#include <QStringList>
#include <QTest>
#include <initializer_list>
#include <stdexcept>
#include <utility>

using anchortrawler::shell::CloseGuard;
using anchortrawler::shell::CloseGuardHost;

namespace {

// A window without a window: it logs what the guard asks of it, and its closes ask the guard as the
// real window's close event does. A queued close waits for the end of the current step, which
// stands for the event loop.
class LoggingWindow : public CloseGuardHost {
public:
    QStringList log;
    bool saveFails = false;
    bool rescueFails = false;
    bool endInNextBox = false;
    CloseGuard guard{*this};

    void close() { log << (guard.mayClose() ? QStringLiteral("closed") : QStringLiteral("refused")); }

    void runQueuedCloses() {
        while (m_queuedCloses > 0) {
            --m_queuedCloses;
            close();
        }
    }

    void showHandlerError(const std::string &text) override {
        log << QStringLiteral("box ") + QString::fromStdString(text);
        // A signal arriving while the box's own loop runs.
        if (std::exchange(endInNextBox, false))
            guard.requestEnd();
    }

    bool queryClose() override {
        if (saveFails) {
            log << QStringLiteral("save fails");
            throw std::runtime_error("Cannot create file");
        }
        log << QStringLiteral("save");
        return true;
    }

    bool rescueList(const std::string &saveError) override {
        log << (rescueFails ? QStringLiteral("rescue fails: ") : QStringLiteral("rescue: ")) +
                   QString::fromStdString(saveError);
        return !rescueFails;
    }

    void endBoxes() override { log << QStringLiteral("end boxes"); }
    void closeNow() override { close(); }
    void closeLater() override {
        log << QStringLiteral("queued");
        ++m_queuedCloses;
    }

private:
    int m_queuedCloses = 0;
};

// Runs steps: "close" (the user's close), "end" (the desktop's end), "mend" (the save works from
// now on), "end-in-box" (the end comes while the next error box is open), "[" ... "]" (a handler
// running the steps between; its result is logged as "ok" or "failed"), "throw" and "throw-other"
// (an error, of a known kind or not, leaves the handler).
class Script {
public:
    Script(LoggingWindow &window, QStringList steps)
        : m_window(window)
        , m_steps(std::move(steps)) {}

    void run() { run(0, int(m_steps.size()), true); }

private:
    void run(int from, int to, bool topLevel) {
        for (int i = from; i < to; ++i) {
            const QString &step = m_steps.at(i);
            if (step == QLatin1String("[")) {
                const int end = matchingEnd(i);
                const bool ok = m_window.guard.runHandler([&] {
                    m_window.log << QStringLiteral("[");
                    run(i + 1, end, false);
                    m_window.log << QStringLiteral("]");
                });
                m_window.log << (ok ? QStringLiteral("ok") : QStringLiteral("failed"));
                i = end;
            } else if (step == QLatin1String("close")) {
                m_window.close();
            } else if (step == QLatin1String("end")) {
                m_window.guard.requestEnd();
            } else if (step == QLatin1String("mend")) {
                m_window.saveFails = false;
            } else if (step == QLatin1String("end-in-box")) {
                m_window.endInNextBox = true;
            } else if (step == QLatin1String("throw")) {
                throw std::runtime_error("Something broke");
            } else if (step == QLatin1String("throw-other")) {
                throw 42;
            } else {
                QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
            }
            if (topLevel)
                m_window.runQueuedCloses();
        }
    }

    int matchingEnd(int open) const {
        int depth = 0;
        for (int i = open; i < m_steps.size(); ++i) {
            if (m_steps.at(i) == QLatin1String("["))
                ++depth;
            else if (m_steps.at(i) == QLatin1String("]") && --depth == 0)
                return i;
        }
        return int(m_steps.size());
    }

    LoggingWindow &m_window;
    QStringList m_steps;
};

// Test data written as plain literals.
QStringList strings(std::initializer_list<const char *> items) {
    QStringList result;
    for (const char *item : items)
        result << QString::fromUtf8(item);
    return result;
}

QStringList words(const char *text) {
    return QString::fromUtf8(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

class tst_CloseGuard : public QObject {
    Q_OBJECT

private slots:
    void closes_data();
    void closes();
};

void tst_CloseGuard::closes_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<bool>("rescueFails");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("exitStatus");

    const QStringList savedAndClosed = strings({"save", "closed"});
    const QStringList refusedSave = strings({"save fails", "box Cannot create file", "refused"});

    QTest::newRow("a close saves the list") << words("close") << false << false << savedAndClosed << 0;
    QTest::newRow("a failed save refuses every close, with its box")
        << words("close close") << true << false << refusedSave + refusedSave << 0;
    QTest::newRow("mended, the next close saves")
        << words("close mend close") << true << false << refusedSave + savedAndClosed << 0;
    QTest::newRow("a close while a handler runs waits until it returns")
        << words("[ close ]") << false << false
        << strings({"[", "refused", "]", "queued", "ok"}) + savedAndClosed << 0;
    QTest::newRow("nested handlers: the close waits for the outermost")
        << words("[ [ close ] ]") << false << false
        << strings({"[", "[", "refused", "]", "ok", "]", "queued", "ok"}) + savedAndClosed << 0;
    QTest::newRow("an error leaving a handler shows its box")
        << words("[ throw ] close") << false << false
        << strings({"[", "box Something broke", "failed"}) + savedAndClosed << 0;
    QTest::newRow("an error of no known kind")
        << words("[ throw-other ]") << false << false << strings({"[", "box Unknown error", "failed"}) << 0;
    QTest::newRow("a close held by a handler that then fails")
        << words("[ close throw ]") << false << false
        << strings({"[", "refused", "box Something broke", "queued", "failed"}) + savedAndClosed << 0;
    QTest::newRow("the end saves and closes")
        << words("end") << false << false << strings({"end boxes"}) + savedAndClosed << 0;
    QTest::newRow("the end with a failed save rescues the list, with no box")
        << words("end") << true << false
        << strings({"end boxes", "save fails", "rescue: Cannot create file", "closed"}) << 0;
    QTest::newRow("the end with the list lost")
        << words("end") << true << true
        << strings({"end boxes", "save fails", "rescue fails: Cannot create file", "closed"}) << 1;
    QTest::newRow("the end while a box is open waits for its handler")
        << words("[ end ]") << false << false
        << strings({"[", "end boxes", "]", "queued", "ok"}) + savedAndClosed << 0;
    QTest::newRow("a close and the end in one handler close once")
        << words("[ close end ]") << false << false
        << strings({"[", "refused", "end boxes", "]", "queued", "ok"}) + savedAndClosed << 0;
    QTest::newRow("a refused close, then the end")
        << words("close end") << true << false
        << refusedSave + strings({"end boxes", "save fails", "rescue: Cannot create file", "closed"}) << 0;
    QTest::newRow("the end while the failed save's box is open")
        << words("end-in-box close") << true << false
        << strings({"save fails", "box Cannot create file", "end boxes", "queued", "refused", "save fails",
                    "rescue: Cannot create file", "closed"})
        << 0;
    QTest::newRow("a close after the end finds the list kept")
        << words("end close") << false << false << strings({"end boxes", "save", "closed", "closed"}) << 0;
    QTest::newRow("a rescue is tried once")
        << words("end close") << true << true
        << strings({"end boxes", "save fails", "rescue fails: Cannot create file", "closed", "closed"}) << 1;
}

void tst_CloseGuard::closes() {
    QFETCH(QStringList, steps);
    QFETCH(bool, saveFails);
    QFETCH(bool, rescueFails);
    QFETCH(QStringList, expected);
    QFETCH(int, exitStatus);

    LoggingWindow window;
    window.saveFails = saveFails;
    window.rescueFails = rescueFails;
    const bool endAsked =
        steps.contains(QStringLiteral("end")) || steps.contains(QStringLiteral("end-in-box"));
    Script(window, steps).run();
    QCOMPARE(window.log, expected);
    QCOMPARE(window.guard.exitStatus(), exitStatus);
    QCOMPARE(window.guard.isEnding(), endAsked);
}

ANCHORTRAWLER_QTEST_MAIN(tst_CloseGuard)
#include "tst_CloseGuard.moc"
