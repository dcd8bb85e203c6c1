#pragma once

#include <QString>

namespace anchortrawler::bench {

// What the orchestrator measures and where it leaves the figures.
struct OrchestratorSettings {
    QString base;        // the page server's address
    QString expectedDir; // the page server's folder of expected lists
    QString outPath;     // the JSON of every figure
    QString workRoot;    // where each job gets a fresh working directory
    int runs = 5;
    int warmup = 1;
    int growthRuns = 5;
    int saveRuns = 5; // 0: the save figure comes from closing after the ten runs
    QString bigPage = QStringLiteral("links-100000");
    bool profile = false; // also break a click on 10,000 and on the big page down into its steps
};

// Starts one job process (this program with --job) per measured run, each in a fresh working
// directory, samples the summed PSS of the job and all its engine processes from outside, and
// writes every figure as series of runs to the out path. Returns 0; every failure throws
// std::runtime_error.
int runOrchestrator(const OrchestratorSettings &settings);

} // namespace anchortrawler::bench
