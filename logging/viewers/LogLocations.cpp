/*
 * Derives the log folders from the paths of the programs and finds the newest log in a folder. The
 * folder paths are only composed, not checked for existence; newestLog() returns empty text for a
 * missing folder.
 */
#include "logging/viewers/LogLocations.h"

#include "logging/viewers/FindNewestFile.h"

#include <QDir>
#include <QFileInfo>

namespace vz {

namespace {

QString besideProgram(const QString& programPath, const QString& subfolder)
{
    if (programPath.trimmed().isEmpty()) {
        return {};
    }
    return QDir(QFileInfo(programPath).path()).filePath(subfolder);
}

} // namespace

QString LogLocations::updaterLogFolder(const QString& updaterPath)
{
    return besideProgram(updaterPath, QStringLiteral("Log"));
}

QString LogLocations::listografLogFolder(const QString& listografPath)
{
    return besideProgram(listografPath, QStringLiteral("Logs"));
}

QString LogLocations::newestLog(const QString& folder)
{
    // Tested for empty because joining an empty name would yield the folder itself.
    const QString name = FindNewestFile(QStringLiteral("txt"), folder);
    return name.isEmpty() ? QString() : QDir(folder).filePath(name);
}

} // namespace vz
