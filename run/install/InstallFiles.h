#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vz {

// The file operations of the installation, each giving 0 or the errno of its failure.
namespace InstallFiles {

bool exists(const QString& path); // anything of that name, a dangling link too
int removeFile(const QString& path); // never a folder

// The points of a replacement a process can be killed between; tests stop there.
enum class ReplaceStep { NewFileOpened, NewFilePartlyWritten, NewFileComplete, BackupMade, Replaced };
using ReplaceObserver = std::function<void(ReplaceStep)>;

struct ReplaceResult {
    int error = 0; // the new file is not in place; the target is as it was
    int backupError = 0; // the target was replaced, but no backup could be made
};

// Puts a copy of `source` in place of `target` so that the target's name
// always holds a whole file, old or new: the copy is written and flushed under
// a hidden name beside the target, the backup is made without removing the
// target (a hard link, else a copy, renamed over the old backup only when
// complete), and only then is the new file renamed over the target. An empty
// `backup` makes none. The new file takes the target's permissions (rwxr-xr-x
// less the umask when there is no target).
ReplaceResult replaceKeepingBackup(
    const QString& source, const QString& target, const QString& backup, const ReplaceObserver& observer = {});

// Restores `target` from `backup` when the target is missing (a killed
// replacement of an older program); 0 when nothing was needed or it worked.
int restoreFromBackup(const QString& target, const QString& backup);
// The hidden files a killed replacement leaves beside its target.
QStringList leftoverTemporaries(const QString& folder);

// A new hidden name beside `target` for a file that is to take its place;
// leftoverTemporaries finds what a killed run left under such a name.
QString hiddenNewName(const QString& target);

// Lower-case hex SHA-256 of a file's content; empty when it cannot be read.
QString sha256Hex(const QString& path);

} // namespace InstallFiles

} // namespace vz
