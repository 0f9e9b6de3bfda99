#pragma once

#include "platform/launch/ProgramLauncher.h"

namespace vz {

// Starts the program directly (no shell in between) and waits in 50 ms slices;
// after every slice in which it has not ended, the pending events of this
// thread are handled. There is no overall time limit; the exit code is not
// looked at.
class PumpingProgramLauncher final : public ProgramLauncher {
public:
    static constexpr int SliceMs = 50;

    bool RunAndWait(const QString& fileName, const QStringList& arguments) override;
};

} // namespace vz
