#pragma once

#include "companion/run/DumpOptions.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace anchortrawler::companion {

inline constexpr char kProgramName[] = "anchortrawler-dump";

struct CommandLine {
    enum class Outcome { Run, Help, Version, UsageError };
    Outcome outcome = Outcome::Run;
    DumpOptions options;
    QString error; // for UsageError: what was wrong, one line
};

// Reads the arguments (the program's name first). "-" stands for the addresses on stdin, one per
// line, read through `readStdin` at its place; blank lines are skipped.
CommandLine parseCommandLine(const QStringList &arguments, const std::function<QStringList()> &readStdin);

// Every option the parser knows, each with its description, in the order --help lists them.
QList<QCommandLineOption> commandLineOptions();
// How --help and the manual page name an option: "-j, --jobs N".
QString optionSynopsis(const QCommandLineOption &option);
// The usage, then every option, one line each: its synopsis and its description.
QString helpText();
// The short usage that follows a usage error.
QString usageText();

} // namespace anchortrawler::companion
