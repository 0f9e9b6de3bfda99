#pragma once

#include <QString>

namespace vz {

// Where the two external programs keep their logs, and which log is shown.
struct LogLocations {
    // The subfolder "Log" beside the database updater program; empty without a program path.
    static QString updaterLogFolder(const QString& updaterPath);
    // The subfolder "Logs" beside the report program; empty without a program path.
    static QString listografLogFolder(const QString& listografPath);
    // Full path of the newest "txt" file of the folder; empty when there is none.
    static QString newestLog(const QString& folder);
};

} // namespace vz
