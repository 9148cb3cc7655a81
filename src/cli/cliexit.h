#pragma once

namespace sp::cli {

// What the program's exit status tells a script.
enum ExitCode : int {
    kExitDone = 0,    // the command did what it was asked
    kExitFailed = 1,  // nothing (more) done: an error, a locked data folder, a refused start
    kExitUsage = 2,   // a bad option, subcommand or argument; an unknown account or group
    kExitPartly = 3,  // a job stopped midway after it had changed something
    kExitRefused = 4, // a safety rule refused the run
};

} // namespace sp::cli
