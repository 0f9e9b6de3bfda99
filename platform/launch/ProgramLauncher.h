#pragma once

#include <QString>
#include <QStringList>

namespace vz {

// Starts an outside program and waits for its end. The caller is the run's
// thread; the result messages the program sends are heard elsewhere.
class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;

    // False when the program could not be started; true once it has ended.
    // Each argument reaches the program as one argument, blanks and all.
    virtual bool RunAndWait(const QString& fileName, const QStringList& arguments) = 0;

protected:
    ProgramLauncher() = default;
    ProgramLauncher(const ProgramLauncher&) = default;
    ProgramLauncher& operator=(const ProgramLauncher&) = default;
};

} // namespace vz
