#pragma once

#include <string>

namespace anchortrawler::companion {

// Writes the output straight to file descriptor 1, without a buffer of its own: what write()
// accepted has been printed, so an end by a signal loses nothing that went out. A reader that has
// gone (`| head -1`) ends the process at once and quietly, as a closed pipe ends any filter;
// any other failure to write ends it with a line on stderr and status 1.
class StdoutSink {
public:
    // Lets a closed pipe show as EPIPE instead of a signal in the middle of a write.
    static void prepare();

    void write(const std::string &bytes);

    // Ends the process as a closed pipe ends any filter: by SIGPIPE itself, which shells do not
    // report. The engine's processes notice their parent's end and follow.
    [[noreturn]] static void endForClosedOutput();
};

} // namespace anchortrawler::companion
