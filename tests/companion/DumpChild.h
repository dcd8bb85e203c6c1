#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace anchortrawler::dumptests {

// The companion program in a process of its own, with the test's event loop running while it
// works, so that the test's servers answer it.
class DumpChild {
public:
    struct Setup {
        QStringList arguments;
        QByteArray input;             // written to stdin, which is then closed
        QStringList environment;      // NAME=value pairs over this process's environment
        QStringList unsetEnvironment; // names taken out of it
        QString workingDirectory;
        QString shellPipe;  // not empty: run as "PROGRAM ARGS | <shellPipe>" under /bin/sh
        QString outputFile; // not empty: stdout goes there (a FIFO the test holds open, say)
        QString program;    // empty: the program of this build
    };

    explicit DumpChild(const Setup &setup);
    ~DumpChild();

    bool waitForExit(int timeoutMs = 120000);
    bool running() const;
    qint64 pid() const;

    int exitCode() const;
    bool crashed() const;
    QByteArray output() const; // all of stdout so far
    QStringList outputLines() const;
    // Stderr's lines, without the one the sandbox rule says under root.
    QStringList errorLines() const;
    QString describe() const;

private:
    void collect();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QByteArray m_error;
};

// Runs the program to its end.
struct DumpResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray output;
    QStringList outputLines;
    QStringList errorLines;
    QString description;
};
DumpResult runDump(const DumpChild::Setup &setup, int timeoutMs = 120000);
DumpResult runDump(const QStringList &arguments);

// The program of this build.
QString dumpProgramPath();

// The engines the companion reads with, by their --engine names: every mode runs on each.
QStringList dumpEngines();
// `arguments` for a run on `engine`.
QStringList onEngine(const QString &engine, const QStringList &arguments);

} // namespace anchortrawler::dumptests
