#pragma once

#include <memory>
#include <string>

class QCoreApplication;

namespace anchortrawler::profile {
class ProfileClaim;
}

namespace anchortrawler::companion {

class AddressRun;
struct DumpOptions;

// How the program starts the engine it reads with, once the command line asks for a run: the
// application object (after what the process must set before it), then the run on that engine.
class PageEngineLauncher {
public:
    virtual ~PageEngineLauncher() = default;

    // `argc` must outlive the application; `options` are the run's, for what the engine must be
    // given before it starts (its proxy).
    virtual std::unique_ptr<QCoreApplication> createApplication(int &argc, char **argv,
                                                                const DumpOptions &options) = 0;
    // On the persistent profile when `claim` is given (and claimed), otherwise off the record.
    virtual std::unique_ptr<AddressRun> createRun(const DumpOptions &options,
                                                  const profile::ProfileClaim *claim) = 0;
};

// The engines the program links: what --version says of them, and the one a run reads with.
class ProgramEngines {
public:
    virtual ~ProgramEngines() = default;

    // Lines for --version after the program's own, each ending in a line break.
    virtual std::string versionLines() = 0;
    // The launcher for a run with `options`; null after a usage error, which it said on stderr. It
    // may give the options what its engine needs beforehand (the persistent profile's cookies, for
    // an engine that reads with a copy of them instead of the profile).
    virtual PageEngineLauncher *launcherFor(DumpOptions &options) = 0;
};

} // namespace anchortrawler::companion
