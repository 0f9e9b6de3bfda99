/*
 * Works out where the result socket lives: a checked name inside a folder private to the user.
 * Sender and receiver each compute the path from their own environment, so differing
 * XDG_RUNTIME_DIR values can lead them to different sockets. Failures come back as an empty
 * string, which callers must test for.
 */
#include "platform/ipc/ResultSocketLocation.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

constexpr qsizetype MaxNameLength = 64;

// A real folder (not a link), owned by this user, closed to group and others.
bool isPrivateFolder(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    // Mode 0700 passes; 0750 fails, since 0750 & 077 leaves 050.
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

QString fallbackFolder()
{
    const QString path
        = QDir::tempPath() + QStringLiteral("/vazazezaduz-") + QString::number(static_cast<qulonglong>(::geteuid()));
    // Creating first and judging afterwards avoids a gap between an existence check and the mkdir;
    // EEXIST just moves on to the check.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Someone else may have made it first; then it must still be ours and private.
    return isPrivateFolder(path) ? path : QString();
}

} // namespace

QString resultSocketNameFromEnvironment()
{
    const QString name = qEnvironmentVariable(ResultSocketEnvironmentVariable);
    return name.isEmpty() ? DefaultResultSocketName : name;
}

bool isValidResultSocketName(const QString& name)
{
    // Refusing a leading dot rules out "." and ".."; a "/" fails in the loop below.
    if (name.isEmpty() || name.size() > MaxNameLength || name.startsWith(QLatin1Char('.'))) {
        return false;
    }
    for (const QChar c : name) {
        const bool allowed = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        if (!allowed) {
            return false;
        }
    }
    return true;
}

QString resultSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An unset, relative or too open folder is no error here; the fallback is tried instead.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime)) {
        return QDir::cleanPath(runtime);
    }
    return fallbackFolder();
}

QString resultSocketPath(const QString& socketName)
{
    if (!isValidResultSocketName(socketName)) {
        return {};
    }
    const QString folder = resultSocketFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + socketName;
}

} // namespace vz
