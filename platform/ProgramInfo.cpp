/*
 * Turns the start arguments into an absolute program path and one command-line text. The folder,
 * package and log-folder answers are worked out from that path on each call.
 */
#include "platform/ProgramInfo.h"

#include "platform/ProgramPlacement.h"

#include <QFileInfo>

namespace vz {

ProgramInfo ProgramInfo::fromArguments(const QString& programFilePath, const QStringList& arguments)
{
    ProgramInfo info;
    info.filePath = QFileInfo(programFilePath).absoluteFilePath();
    QStringList parts {QLatin1Char('"') + info.filePath + QLatin1Char('"')};
    for (const QString& argument : arguments) {
        // A blank triggers the quotes: -m stays as it is, my file becomes "my file".
        parts << (argument.contains(QLatin1Char(' ')) ? QLatin1Char('"') + argument + QLatin1Char('"') : argument);
    }
    info.commandLine = parts.join(QLatin1Char(' '));
    return info;
}

QString ProgramInfo::folder() const
{
    // The file name is cut off: /opt/app/prog gives /opt/app/.
    return QFileInfo(filePath).absolutePath() + QLatin1Char('/');
}

bool ProgramInfo::packageManaged() const
{
    return ProgramPlacement::isPackageManaged(folder());
}

QString ProgramInfo::logParentFolder() const
{
    return ProgramPlacement::logParentFolder(folder());
}

} // namespace vz
