#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstddef>
#include <functional>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace anchortrawler::browser {
class TWebBrowser;
}
namespace anchortrawler::shell {
class TForm1;
class LinkMemo;
} // namespace anchortrawler::shell

namespace anchortrawler::bench {

struct NavigationTimes {
    double toCaptions = 0;     // Enter to both captions showing the page's counts
    double toLoadFinished = 0; // Enter to the engine's load finished (every frame loaded)
    double cpuUsed = 0;        // CPU time of the program and its engine processes, Enter to both
};

struct GatherTimes {
    double toHandlerReturn = 0; // the click until the handler returned
    double toLastLine = 0;      // the click until the last expected line is in the list
    double toPainted = 0;       // ... and the list view has been painted once with it
};

// Drives the real main window the way a user does, through its own controls and handlers, and
// times each step. Every failure throws std::runtime_error.
class WindowDriver {
public:
    enum class Button { GetLinks, GetFrameLinks };

    explicit WindowDriver(shell::TForm1 &form);

    // Types `url` into txtLink and presses Enter; returns once the captions read the expected counts
    // and the engine has finished loading.
    NavigationTimes navigate(const QString &url, int links, int frames, int timeoutMs);

    // Waits until the engine has drawn a frame of the loaded page (on a big page its first paint
    // comes after the load), then lets ~100 ms more pass idle: what a user's click after seeing the
    // page meets. Returns the milliseconds the wait took; it is no part of a click's figure.
    double settle(int timeoutMs);

    // Milliseconds from the last Enter to the `load` event of the page now shown, by the page's own
    // navigation timing. The engine lays the whole document out in the same task, right after that
    // event, before it answers any read, the captions' one included; this is the moment the peer's
    // goto until `load` stops at. Asked after the clicks, so as not to queue a read ahead of them.
    double enterToLoadEvent(int timeoutMs);

    // Clicks a gathering button and waits until `newLines` lines (the header line included) have
    // been added to the list.
    GatherTimes gather(Button button, std::size_t newLines, int timeoutMs);

    // Closes the window, which saves the list; returns the milliseconds the close took.
    double close();

    std::size_t lineCount() const;
    // What the list holds in memory, in MB.
    double listMB() const;

private:
    // Runs `script` in the benchmark's own world of the page now shown and waits for its answer.
    QVariant askPage(const QString &script, double deadline);

    shell::TForm1 &m_form;
    QLineEdit *m_txtLink;
    shell::LinkMemo *m_txtLinks;
    QAbstractButton *m_cmdGetLinks;
    QAbstractButton *m_cmdGetFrameLinks;
    browser::TWebBrowser *m_browser;

    bool m_awaitingStart = false;
    double m_lastCompletionAt = -1e9;
    int m_completions = 0;
    int m_loadsFinished = 0;
    double m_captionsAt = -1;
    double m_enterWallMs = 0;
    QString m_wantedLinksCaption;
    QString m_wantedFramesCaption;
};

// Waits, handling events as they come (no fixed sleeps that would blur the figures), until `done`
// holds; false on timeout.
bool waitUntil(const std::function<bool()> &done, int timeoutMs);

// The lines of a saved links.txt: every line must end in CR LF.
QStringList readSavedList(const QString &path);

// Checks the saved lines against the runs expected, each a header line and then its links in
// order; throws std::runtime_error naming the first difference.
void verifySavedRuns(const QStringList &saved, const QList<QStringList> &runs);

} // namespace anchortrawler::bench
