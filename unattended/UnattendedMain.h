#pragma once

#include <optional>

namespace vz {

// The modes that need no display, dispatched before any window library is
// started: `status [--json]` and `--unattended [--once]`. The exit code of
// the mode, or nothing when the command line asks for the window.
std::optional<int> runWithoutWindow(int argc, char** argv);

} // namespace vz
