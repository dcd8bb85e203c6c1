#pragma once

namespace anchortrawler::companion {

class ProgramEngines;

// The whole companion program: the command line, the engine of `engines` it asks for, the run over
// the addresses, and the exit status (0 all gathered, 1 some page failed, 2 a usage error or a
// refused profile, 128 plus the signal's number after SIGINT or SIGTERM).
int dumpMain(int argc, char **argv, ProgramEngines &engines);

} // namespace anchortrawler::companion
