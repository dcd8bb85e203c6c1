#pragma once

#include "BenchJob.h"
#include "BenchOrchestrator.h"

#include <QString>
#include <optional>

namespace anchortrawler::bench {

// The driver's command line: with --job it is one job process, without it the orchestrator.
struct BenchCommandLine {
    std::optional<JobSettings> job;
    OrchestratorSettings orchestrator;
    QString help; // set with --help: the text to print instead of running
};

// Parses the arguments without an application object (a job's start-up sequence makes its own).
// Throws std::runtime_error on an unknown option, a stray argument, a missing required option or a
// count that is not a number.
BenchCommandLine parseBenchCommandLine(int argc, char **argv);

} // namespace anchortrawler::bench
