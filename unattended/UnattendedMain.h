#pragma once

namespace vz {

// The headless program: `status [--json]` and `--unattended [--once]`; any
// other command line is a usage error. Returns the exit code of the mode.
int runHeadless(int argc, char** argv);

} // namespace vz
