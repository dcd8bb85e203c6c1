#pragma once

namespace anchortrawler::companion {

// The whole companion program: the command line, the engine, the run over the addresses, and the
// exit status (0 all gathered, 1 some page failed, 2 a usage error or a refused profile, 128 plus
// the signal's number after SIGINT or SIGTERM).
int dumpMain(int argc, char **argv);

} // namespace anchortrawler::companion
