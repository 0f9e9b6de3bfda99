#pragma once

#include "platform/launch/ProgramLauncher.h"

namespace vz {

// Starts the program directly (no shell in between) and blocks the calling
// thread (the run's, never the window's) until it has ended, in 50 ms slices.
// There is no overall time limit; the exit code is not looked at.
class WaitingProgramLauncher final : public ProgramLauncher {
public:
    static constexpr int SliceMs = 50;

    bool RunAndWait(const QString& fileName, const QStringList& arguments) override;
};

} // namespace vz
