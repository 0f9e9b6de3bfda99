#pragma once

#include <QString>
#include <QStringList>

namespace vz {

// The running program as the operating system started it.
struct ProgramInfo {
    QString filePath; // absolute path of the program file
    QString commandLine; // the whole command line as one text, program path in quotes

    // argv as given to main(); the path is made absolute, arguments with blanks are quoted.
    static ProgramInfo fromArguments(const QString& programFilePath, const QStringList& arguments);
    QString folder() const; // with a trailing '/'
    // Installed by the system's package manager, which then alone replaces the program file.
    bool packageManaged() const;
    // Where the run log folder "Log" goes (ProgramPlacement::logParentFolder).
    QString logParentFolder() const;
};

} // namespace vz
