#pragma once

#include <QString>

namespace vz {

// Makes a new, empty file "<prefix><hex digits>.tmp" in `folder`, created
// exclusively (never an existing file, never through a symlink) and readable by
// the user only, and gives its full path. The file is closed again; the caller
// owns it from then on. Throws std::system_error with the system's text when no
// file can be made.
QString createTempFileName(const QString& folder, const QString& prefix = QStringLiteral("~"));

// The same in the system's folder for temporary files (QDir::tempPath()).
QString createTempFileName();

} // namespace vz
