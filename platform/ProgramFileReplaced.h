#pragma once

#include <QString>

namespace vz {

// Whether the program file at `path` is no longer the file this process runs
// (a package upgrade renames a new file over it): the two differ in device
// or inode. False while the path cannot be read (removed, not yet in place).
bool programFileReplaced(const QString& path);

} // namespace vz
