#pragma once

#include <string>

namespace anchortrawler::companion {

// Writes the output straight to file descriptor 1, without a buffer of its own: what write()
// accepted has been printed, so an end by a signal loses nothing that went out. A reader that has
// gone (`| head -1`) ends the process at once and quietly, as a closed pipe ends any filter;
// any other failure to write ends it with a line on stderr and status 1.
//
// A write waits for a reader that is slow to take it, but not for one that never reads once the
// program is to end by a signal (SIGINT or SIGTERM through the process's system::SignalPipe): the
// block under way still goes out whole if the reader takes it within half a second; otherwise the
// output is given up, so that the signal ends the program within a second.
class StdoutSink {
public:
    // Lets a closed pipe show as EPIPE instead of a signal in the middle of a write.
    static void prepare();

    // The program is ending by a signal: from now on a write gives up once stdout has taken nothing
    // for half a second, and after that no write is tried.
    static void endRequested();

    void write(const std::string &bytes);
    // Whether the output was given up after a signal: what was written since did not go out.
    static bool givenUp();

    // Ends the process as a closed pipe ends any filter: by SIGPIPE itself, which shells do not
    // report. The engine's processes notice their parent's end and follow.
    [[noreturn]] static void endForClosedOutput();
};

} // namespace anchortrawler::companion
