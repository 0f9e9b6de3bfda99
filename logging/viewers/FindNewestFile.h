#pragma once

#include <QString>

namespace vz {

// Name (without folder) of the newest file in `folder` whose name ends in "."
// followed by `extension`; empty when there is none, when the extension is
// blank or when the folder does not exist.
//
// Hidden files (names beginning with a dot), system entries (sockets, pipes,
// devices) and folders do not count. Modification times are compared in local
// time at a resolution of two seconds, as the file times of the updater's
// platform are; a file replaces the current choice only when it is strictly
// newer, so among files of the same two-second step the one listed first wins.
// The listing order is fixed as the name order with case ignored (names that
// differ only in case: upper case first), which is also the order NTFS lists
// a folder in. The extension is matched literally and without regard to case.
QString FindNewestFile(const QString& extension, const QString& folder);

} // namespace vz
