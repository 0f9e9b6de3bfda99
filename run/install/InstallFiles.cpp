/*
 * Replaces, restores and deletes program files so that an interruption leaves no half-written file
 * under a real name. New content goes through writeCopy into a hidden file in the folder of its
 * destination and is flushed there before a rename brings it into place. replaceKeepingBackup and
 * restoreFromBackup both follow this path, and makeBackup falls back on it when a hard link cannot
 * be made. The hidden prefix and suffixes tie these writers to leftoverTemporaries, which finds by
 * them what a killed run left.
 */
#include "run/install/InstallFiles.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vz::InstallFiles {

namespace {

// 1,048,576 bytes for one read; the buffer is on the heap, as a block this size would strain a
// thread's stack.
constexpr size_t CopyBlockSize = 1 << 20;
constexpr mode_t DefaultProgramMode = 0755;
// The prefix and both suffixes are also the search masks of leftoverTemporaries; after a change,
// files left under the former names would no longer be found.
const QString HiddenPrefix = QStringLiteral(".~vz");
const QString NewSuffix = QStringLiteral(".new");
const QString BackupSuffix = QStringLiteral(".bak");

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void notify(const ReplaceObserver& observer, ReplaceStep step)
{
    if (observer) {
        observer(step);
    }
}

// Copies from the current positions until the end of the input and gives 0 or the errno of the
// failing read or write. The callback runs once, after the first block is written; for an empty
// file it does not run at all.
int copyContent(int from, int to, const std::function<void()>& afterFirstBlock)
{
    std::vector<char> buffer(CopyBlockSize);
    bool first = true;
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got == 0) {
            return 0;
        }
        if (got < 0) {
            // A signal came before any byte was read, so nothing is lost by reading again.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (const int error = writeAll(to, buffer.data(), static_cast<size_t>(got))) {
            return error;
        }
        if (first && afterFirstBlock) {
            afterFirstBlock();
        }
        first = false;
    }
}

mode_t modeFor(const QString& modelFile)
{
    struct stat info { };
    // stat follows a link, so a linked target lends the permissions of the file it leads to. The
    // mask keeps the nine rwx bits and drops set-user-ID and the like: 04755 becomes 0755.
    if (!modelFile.isEmpty() && ::stat(native(modelFile).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        return info.st_mode & 0777;
    }
    return DefaultProgramMode;
}

// The name lies in the target's own folder because a rename works only within one file system. A
// random value of 255 with the suffix .new gives .~vzff.new; should the name be taken already, the
// exclusive open in writeCopy fails instead of overwriting it.
QString hiddenName(const QString& target, const QString& suffix)
{
    return QFileInfo(target).absolutePath() + QLatin1Char('/') + HiddenPrefix
        + QString::number(QRandomGenerator::global()->generate(), 16) + suffix;
}

// A whole, flushed copy of `source` under `copy` (a new name), with the given
// permissions; nothing is left behind on failure.
int writeCopy(
    const QString& source, const QString& copy, mode_t mode, const ReplaceObserver& observer, bool reportSteps)
{
    const UniqueFd from(::open(native(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!from.valid()) {
        return errno;
    }
    const QByteArray copyName = native(copy);
    // Readable by the owner alone until the content is whole; O_EXCL also refuses a link of that
    // name.
    UniqueFd to(::open(copyName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!to.valid()) {
        return errno;
    }
    if (reportSteps) {
        notify(observer, ReplaceStep::NewFileOpened);
    }

    int error = copyContent(from.get(), to.get(), [&] {
        if (reportSteps) {
            notify(observer, ReplaceStep::NewFilePartlyWritten);
        }
    });
    // fchmod sets the mode as given, while a mode passed to open would be narrowed by the umask.
    if (error == 0 && ::fchmod(to.get(), mode) != 0) {
        error = errno;
    }
    // Flushed before the caller renames it: otherwise a power loss could leave the final name on a
    // file whose content had not reached the disk.
    if (error == 0 && ::fsync(to.get()) != 0) {
        error = errno;
    }
    // Closing can still report a write error, but an earlier error is the one returned.
    const int closeError = to.close();
    if (error == 0) {
        error = closeError;
    }
    if (error != 0) {
        ::unlink(copyName.constData());
    }
    return error;
}

// A backup of the target under `backup` while the target stays where it is.
int makeBackup(const QString& target, const QString& backup)
{
    // Beside the backup rather than the target, as the two may lie in different folders and the
    // rename below must stay within one.
    const QString part = hiddenName(backup, BackupSuffix);
    const QByteArray partName = native(part);
    int error = 0;
    // The link shares the target's data without copying it. The later rename over the target moves
    // only the name, so the backup keeps the old content.
    if (::link(native(target).constData(), partName.constData()) != 0) {
        error = writeCopy(target, part, modeFor(target), {}, false); // no hard links on this file system
    }
    // The older backup goes only once the new one is whole.
    if (error == 0 && ::rename(partName.constData(), native(backup).constData()) != 0) {
        error = errno;
    }
    // Also after a rename that did nothing: a backup that already was a link
    // to the target (a killed replacement) leaves the hidden name in place.
    ::unlink(partName.constData());
    return error;
}

// Flushes the folder entry, so that the rename itself outlasts a power loss. A failure here is not
// reported, as the file is already in place.
void syncFolder(const QString& path)
{
    const UniqueFd folder(
        ::open(native(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid()) {
        ::fsync(folder.get());
    }
}

} // namespace

bool exists(const QString& path)
{
    struct stat info { };
    return !path.isEmpty() && ::lstat(native(path).constData(), &info) == 0;
}

int removeFile(const QString& path)
{
    if (path.isEmpty()) {
        return ENOENT;
    }
    return ::unlink(native(path).constData()) == 0 ? 0 : errno;
}

// Only for the restore: a module that came back meanwhile is never overwritten.
static int renameNoReplace(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty()) {
        return ENOENT;
    }
    // The kernel checks and renames in one step here, so a file that appears at the last moment
    // gives EEXIST.
    if (::renameat2(AT_FDCWD, native(from).constData(), AT_FDCWD, native(to).constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without the flag: the check and the rename are then two steps.
    if (exists(to)) {
        return EEXIST;
    }
    return ::rename(native(from).constData(), native(to).constData()) == 0 ? 0 : errno;
}

ReplaceResult replaceKeepingBackup(
    const QString& source, const QString& target, const QString& backup, const ReplaceObserver& observer)
{
    ReplaceResult result;
    if (source.isEmpty() || target.isEmpty()) {
        result.error = ENOENT;
        return result;
    }
    const QString part = hiddenName(target, NewSuffix);
    result.error = writeCopy(source, part, modeFor(target), observer, true);
    if (result.error != 0) {
        return result;
    }
    notify(observer, ReplaceStep::NewFileComplete);

    struct stat info { };
    // Without an existing target there is nothing to back up, and backupError stays 0.
    if (!backup.isEmpty() && ::lstat(native(target).constData(), &info) == 0) {
        // A failed backup is recorded but does not stop the replacement; the caller has to look at
        // backupError as well as error.
        result.backupError = makeBackup(target, backup);
        if (result.backupError == 0) {
            notify(observer, ReplaceStep::BackupMade);
        }
    }
    if (::rename(native(part).constData(), native(target).constData()) != 0) {
        result.error = errno;
        ::unlink(native(part).constData());
        return result;
    }
    syncFolder(target);
    notify(observer, ReplaceStep::Replaced);
    return result;
}

int restoreFromBackup(const QString& target, const QString& backup)
{
    // An existing target also gives 0, so a caller that must know whether a file was restored has
    // to check beforehand, as InstallRecovery::recover does.
    if (target.isEmpty() || backup.isEmpty() || exists(target)) {
        return 0;
    }
    struct stat info { };
    // lstat does not follow links, so a backup that is a link or a folder counts as missing.
    if (::lstat(native(backup).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return ENOENT;
    }
    // A copy, not a rename: the backup stays the way back.
    const QString part = hiddenName(target, NewSuffix);
    if (const int error = writeCopy(backup, part, info.st_mode & 0777, {}, false)) {
        return error;
    }
    if (const int error = renameNoReplace(part, target)) {
        ::unlink(native(part).constData());
        return error;
    }
    syncFolder(target);
    return 0;
}

QStringList leftoverTemporaries(const QString& folder)
{
    QStringList found;
    const QDir dir(folder);
    // The names begin with a dot and are listed only with QDir::Hidden. Files of a replacement
    // still running match too, so the caller must hold the installation lock before deleting what
    // this returns.
    const QStringList names
        = dir.entryList({HiddenPrefix + QLatin1Char('*') + NewSuffix, HiddenPrefix + QLatin1Char('*') + BackupSuffix},
            QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& name : names) {
        found << dir.filePath(name);
    }
    return found;
}

QString hiddenNewName(const QString& target)
{
    return hiddenName(target, NewSuffix);
}

QString sha256Hex(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // An empty file still has a hash of 64 characters, so an empty result means failure alone.
    if (!hash.addData(&file)) {
        return {};
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace vz::InstallFiles
