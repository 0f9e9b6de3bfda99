#pragma once

#include "support/DateTime.h"
#include "support/SimpleVersion.h"

#include <QString>

namespace vz {

// The file version from the file's version information; 0.0.0.0 when it has none.
TSimpleVersion GetFileVersion(const QString& path);

// The last-write time as its UTC calendar fields (no conversion to local time);
// NoDate when nothing is at the path, 0 for a folder.
TDateTime GetFileDate(const QString& path);

} // namespace vz
