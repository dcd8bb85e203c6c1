#pragma once

#include "support/ProcessSignals.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <sys/types.h>

namespace anchortrawler::faults {

// A fault test runs itself again as the program: the program's own start-up sequence (readme,
// application object, style, window, event loop, signals), then a short scenario that the
// environment describes, done through the window's controls as a user would:
//   FAULTS_PAGE, FAULTS_PAGE_LINKS  load that page, wait for its link count, press "Получить ссылки"
//   FAULTS_LINES=<count>:<prefix>    append that many lines "<prefix><i>" to the list
//   FAULTS_NEXT                      then start loading this address without waiting
//   FAULTS_NEXT_LINKS                ... wait for its link count and press "Получить ссылки" again
//   FAULTS_NEXT_LOOP                 ... after calling the page's startLoop() (a script loop)
//   FAULTS_READ_TIMEOUT              the browser's read timeout in milliseconds
//   FAULTS_THEN_CLICK                once ready, press "Получить ссылки" again: with no page loaded
//                                    since the last run, that opens the "load first" box
//   FAULTS_REAL_BOXES                show the boxes as the program does, modal, instead of recording
//   FAULTS_WINDOW_IDS                say "window <id>" with the main window's native id once it shows
//                                    and again once the page has been gathered and the spare renderer
//                                    has started, and "recreated window <id>" whenever the id changes
// A line "close" on its stdin closes the window as its close button does.
// It reports on stdout: "gathered <lines>", "navigating", "gathering", "ready", "box: <text>" for
// every message box (recorded, never shown), or with real boxes "modal: <text>" when a modal box
// or dialog shows, "failed: <why>" and, when the event loop has ended, "ended".
bool isProgramChild();
int runProgramChild(int argc, char **argv);

// The parent's side: the child (or the real program) started with its environment and folder.
class ProgramChild {
public:
    struct Setup {
        QString program;         // empty: this test program as the program child
        QStringList environment; // NAME=value pairs over this process's environment
        QString workingDirectory;
        uid_t uid = 0; // non-zero: run as that user and group
        gid_t gid = 0;
    };

    explicit ProgramChild(const Setup &setup);
    ~ProgramChild();
    ProgramChild(const ProgramChild &) = delete;
    ProgramChild &operator=(const ProgramChild &) = delete;

    bool started() const;
    qint64 pid() const;

    // Waits until a line starting with `prefix` has come, counting from the first line.
    bool waitForLine(const QString &prefix, int timeoutMs = 60000);
    QStringList lines() const;
    QStringList linesStartingWith(const QString &prefix) const;

    // Waits until the process catches SIGTERM, SIGHUP and SIGINT: the window is watching them.
    bool waitUntilCatchingSignals(int timeoutMs = 60000);

    bool sendSignal(int signalNumber);
    // Closes the window as the user would (the program child only).
    bool closeWindow();
    bool waitForExit(int timeoutMs = 60000);
    bool running() const;
    bool exitedWithZero() const;
    // The exit code of a process that ended normally, else -1.
    int exitCode() const;
    QString describe() const;

    // The lines the process wrote on stderr (kept here, not passed on).
    QStringList errorLinesStartingWith(const QString &prefix) const;
    // The rescue copy that the program's line on stderr names; empty when there is no such line.
    QString rescueCopyNamed() const;

private:
    void readOutput();
    void readErrors();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    QStringList m_lines;
    QByteArray m_pendingErrors;
    QStringList m_errorLines;
};

using testsupport::catchesTerminationSignals;

} // namespace anchortrawler::faults
