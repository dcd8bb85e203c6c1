// The benchmark driver. Without --job it is the orchestrator (BenchOrchestrator): it starts one job
// process per measured run and writes every figure as JSON. With --job it is one run of the real
// window on the offscreen platform (BenchJob).

#include "BenchClock.h"
#include "BenchCommandLine.h"
#include "BenchJob.h"
#include "BenchOrchestrator.h"

#include <cstdio>
#include <exception>

int main(int argc, char **argv) {
    using namespace anchortrawler::bench;
    // A job's start-up figure splits at this moment, before anything else runs.
    const double mainAt = monotonicMs();
    try {
        const BenchCommandLine commandLine = parseBenchCommandLine(argc, argv);
        if (!commandLine.help.isEmpty()) {
            std::fputs(commandLine.help.toLocal8Bit().constData(), stdout);
            return 0;
        }
        if (commandLine.job)
            return runJob(argc, argv, *commandLine.job, mainAt);
        return runOrchestrator(commandLine.orchestrator);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "anchortrawler_bench: %s\n", error.what());
        return 1;
    }
}
