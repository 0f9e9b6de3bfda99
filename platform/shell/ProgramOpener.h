#pragma once

#include <QString>

namespace vz {

// Opens a program the way a user's double click would, without waiting.
class ProgramOpener {
public:
    enum class Show { Normal, Minimized };

    virtual ~ProgramOpener() = default;
    // False when the program could not be started.
    virtual bool open(const QString& path, Show show) = 0;

protected:
    ProgramOpener() = default;
    ProgramOpener(const ProgramOpener&) = default;
    ProgramOpener& operator=(const ProgramOpener&) = default;
};

// Starts the program detached with no arguments. Linux has no portable way
// to ask for a minimised first window, so both modes start it the same.
class DetachedProgramOpener final : public ProgramOpener {
public:
    bool open(const QString& path, Show show) override;
};

} // namespace vz
