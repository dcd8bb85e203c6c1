#pragma once

#include <QString>

namespace anchortrawler::bench {

// What one job process does: which kind of run, on which page, and where its figures go.
struct JobSettings {
    // "page": Enter and cmdGetLinks, then Enter again and cmdGetFrameLinks; "whole": one load and one
    // cmdGetLinks with the memory by process; "cached": one load of the page's address under the
    // server's /cached/ (which lets the engine keep it in its disk cache) and one cmdGetLinks, run twice
    // on the same profile folders by the orchestrator; "growth": `repeat` loads and gathers in one list;
    // "profile": a gathering run broken down into its steps; "save": a list of `saveLines` lines.
    QString kind;
    QString expectedDir;
    QString base;
    QString page;
    QString resultPath;
    int repeat = 1;
    int saveLines = 0;
    // Every click waits for the page to settle first; its figures are named "...Settled...".
    bool settle = false;
    // A file that a trace recorder attached to the engine creates once it records and removes once
    // it has the trace: the job starts after the first and closes the window after the second.
    QString holdUntil;
};

// One run of the real window in this process, inside the program's own start-up sequence (readme,
// sandbox rule, application object, style, the window and its event loop): typing, Enter, clicks
// and closing through the window's own controls. Checks the saved links.txt against the runs it
// gathered and writes its figures as JSON to the result path. `mainAt` is when main() began
// (monotonicMs). Returns 0; every failure throws std::runtime_error.
int runJob(const char *programName, const JobSettings &job, double mainAt);

} // namespace anchortrawler::bench
