#include "WindowDriver.h"

#include "BenchClock.h"
#include "ProcessTreeCpu.h"
#include "shell/browser/TWebBrowser.h"
#include "shell/widgets/LinkMemo.h"
#include "shell/window/Unit1.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace anchortrawler::bench {

namespace {

template <typename T> T *control(QWidget &form, const char *name) {
    auto *found = form.findChild<T *>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("the window has no control ") + name);
    return found;
}

// Lets the event loop run for the given time.
void idleFor(double milliseconds) {
    const double until = monotonicMs() + milliseconds;
    waitUntil([&] { return monotonicMs() >= until; }, static_cast<int>(milliseconds) * 2 + 10);
}

} // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs) {
    const double deadline = monotonicMs() + timeoutMs;
    // Wakes the loop now and then so that the deadline is seen even when nothing else happens.
    QTimer tick;
    tick.start(25);
    while (!done()) {
        if (monotonicMs() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

WindowDriver::WindowDriver(shell::TForm1 &form)
    : m_form(form)
    , m_txtLink(control<QLineEdit>(form, "txtLink"))
    , m_txtLinks(control<shell::LinkMemo>(form, "txtLinks"))
    , m_cmdGetLinks(control<QAbstractButton>(form, "cmdGetLinks"))
    , m_cmdGetFrameLinks(control<QAbstractButton>(form, "cmdGetFrameLinks"))
    , m_browser(control<browser::TWebBrowser>(form, "WebBrowser1")) {
    // Connected after the window's own handler, so the captions are already written when this runs.
    // What the previous navigation still reports once its wait has ended (a frame's document, a late
    // load finished) does not count for the next one: only what comes after its load has started.
    QObject::connect(m_browser->view(), &QWebEngineView::loadStarted, &m_form,
                     [this] { m_awaitingStart = false; });
    QObject::connect(m_browser, &browser::TWebBrowser::OnNavigateComplete2, &m_form, [this] {
        m_lastCompletionAt = monotonicMs();
        if (m_awaitingStart)
            return;
        ++m_completions;
        if (m_captionsAt < 0 && m_cmdGetLinks->text() == m_wantedLinksCaption &&
            m_cmdGetFrameLinks->text() == m_wantedFramesCaption)
            m_captionsAt = monotonicMs();
    });
    QObject::connect(m_browser->view(), &QWebEngineView::loadFinished, &m_form, [this] {
        if (!m_awaitingStart)
            ++m_loadsFinished;
    });
}

NavigationTimes WindowDriver::navigate(const QString &url, int links, int frames, int timeoutMs) {
    // A frame's report of the previous page may still be on its way (reports are delivered one at a
    // time); Enter waits until the reports have gone quiet, so that none of them counts for this one.
    constexpr double kQuietMs = 250;
    waitUntil([&] { return monotonicMs() - m_lastCompletionAt >= kQuietMs; }, 2000);
    m_wantedLinksCaption = QStringLiteral("Получить ссылки (%1)").arg(links);
    m_wantedFramesCaption =
        QStringLiteral("Получить ссылки (%1) со страницы с фреймами (%2)").arg(links).arg(frames);
    m_captionsAt = -1;
    const int completionsBefore = m_completions;
    const int loadsBefore = m_loadsFinished;

    m_txtLink->setFocus();
    m_txtLink->clear();
    QTest::keyClicks(m_txtLink, url);
    m_awaitingStart = true;
    const auto cpuBefore = treeCpuMs(getpid());
    const double enterAt = monotonicMs();
    m_enterWallMs = wallClockMs();
    QTest::keyClick(m_txtLink, Qt::Key_Return);

    double loadedAt = -1;
    const bool ready = waitUntil(
        [&] {
            if (loadedAt < 0 && m_loadsFinished > loadsBefore)
                loadedAt = monotonicMs();
            return m_captionsAt >= 0 && loadedAt >= 0 && m_completions > completionsBefore;
        },
        timeoutMs);
    if (!ready) {
        throw std::runtime_error(QStringLiteral("navigation to %1 did not complete: captions \"%2\" / \"%3\"")
                                     .arg(url, m_cmdGetLinks->text(), m_cmdGetFrameLinks->text())
                                     .toStdString());
    }
    const double cpuUsed = cpuMsBetween(cpuBefore, treeCpuMs(getpid()));
    if (m_txtLink->text() != url)
        throw std::runtime_error("the address field changed on Enter");
    return {m_captionsAt - enterAt, loadedAt - enterAt, cpuUsed};
}

QVariant WindowDriver::askPage(const QString &script, double deadline) {
    // Shared with the callback, which may run after a timeout has left this function.
    auto answer = std::make_shared<std::optional<QVariant>>();
    m_browser->view()->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                             [answer](const QVariant &value) { *answer = value; });
    if (!waitUntil([&] { return answer->has_value(); }, static_cast<int>(deadline - monotonicMs())))
        throw std::runtime_error("the page's renderer did not answer the benchmark");
    return **answer;
}

double WindowDriver::settle(int timeoutMs) {
    constexpr int kIdleMs = 100;
    const double start = monotonicMs();
    const double deadline = start + timeoutMs;
    // Asks in a world of the benchmark's own, so that neither the page nor the program's scripts
    // see the mark. The answer comes once the renderer has got through what was queued before it.
    // A user clicks on a page they have seen. A timeout set from an animation frame runs only once
    // that frame's rendering (on a big page, its first paint) is done.
    askPage(QStringLiteral("window.benchFrameDrawn = false; requestAnimationFrame(function () { "
                           "setTimeout(function () { window.benchFrameDrawn = true; }, 0); }); true"),
            deadline);
    while (!askPage(QStringLiteral("window.benchFrameDrawn === true"), deadline).toBool()) {
        if (monotonicMs() >= deadline)
            throw std::runtime_error("the page never drew a frame after its load");
        idleFor(5);
    }
    idleFor(kIdleMs);
    return monotonicMs() - start;
}

double WindowDriver::enterToLoadEvent(int timeoutMs) {
    // Both sides on the wall clock: the engine gives its navigation's times from an origin on it.
    const QVariant loadAt = askPage(
        QStringLiteral(
            "(function () { var n = performance.getEntriesByType('navigation')[0]; "
            "return n && n.loadEventStart > 0 ? performance.timeOrigin + n.loadEventStart : -1; })()"),
        monotonicMs() + timeoutMs);
    const double loadAtMs = loadAt.toDouble();
    if (loadAtMs <= 0)
        throw std::runtime_error("the page shown has no load event in its navigation timing");
    return loadAtMs - m_enterWallMs;
}

GatherTimes WindowDriver::gather(Button button, std::size_t newLines, int timeoutMs) {
    QAbstractButton *target = button == Button::GetLinks ? m_cmdGetLinks : m_cmdGetFrameLinks;
    const std::size_t wanted = lineCount() + newLines;

    const double clickAt = monotonicMs();
    QTest::mouseClick(target, Qt::LeftButton);
    GatherTimes times;
    times.toHandlerReturn = monotonicMs() - clickAt;
    if (!waitUntil([&] { return lineCount() >= wanted; }, timeoutMs)) {
        throw std::runtime_error(
            QStringLiteral("%1 lines in the list, %2 expected").arg(lineCount()).arg(wanted).toStdString());
    }
    times.toLastLine = monotonicMs() - clickAt;
    // The viewport is where the lines are painted; the view itself only paints its frame.
    m_txtLinks->viewport()->repaint();
    times.toPainted = monotonicMs() - clickAt;
    if (lineCount() != wanted)
        throw std::runtime_error("more lines arrived than the page holds");
    return times;
}

double WindowDriver::close() {
    const double closeAt = monotonicMs();
    const bool closed = m_form.close();
    const double took = monotonicMs() - closeAt;
    if (!closed)
        throw std::runtime_error("the window refused to close");
    return took;
}

std::size_t WindowDriver::lineCount() const {
    return m_txtLinks->linkList().lineCount();
}

double WindowDriver::listMB() const {
    return static_cast<double>(m_txtLinks->linkList().bytesFilled()) / (1024.0 * 1024.0);
}

QStringList readSavedList(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("links.txt was not written: " + file.errorString().toStdString());
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return {};
    if (!bytes.endsWith("\r\n"))
        throw std::runtime_error("links.txt does not end in CR LF");
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

void verifySavedRuns(const QStringList &saved, const QList<QStringList> &runs) {
    qsizetype at = 0;
    for (qsizetype run = 0; run < runs.size(); ++run) {
        if (at >= saved.size() || !saved[at].startsWith(QStringLiteral("-------------- ")))
            throw std::runtime_error("run " + std::to_string(run + 1) + " has no header line");
        ++at;
        for (const QString &link : runs[run]) {
            if (at >= saved.size())
                throw std::runtime_error("the saved list ends before " + link.toStdString());
            if (saved[at] != link) {
                throw std::runtime_error("line " + std::to_string(at + 1) + " is " + saved[at].toStdString() +
                                         ", expected " + link.toStdString());
            }
            ++at;
        }
    }
    if (at != saved.size())
        throw std::runtime_error("the saved list has " + std::to_string(saved.size() - at) +
                                 " lines too many");
}

} // namespace anchortrawler::bench
