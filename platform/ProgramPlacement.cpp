#include "platform/ProgramPlacement.h"

#include <QDir>
#include <QFileInfo>

namespace vz::ProgramPlacement {

bool isPackageManaged(const QString& programFolder)
{
    // Through the real folder, so that a program started through a link is judged where it lies.
    const QString real = QFileInfo(programFolder).canonicalFilePath();
    if (real.isEmpty()) {
        return false;
    }
    return QFileInfo(QDir(real).filePath(QLatin1String(PackageMarker))).isFile();
}

QString stateFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The XDG rule: a relative path is invalid and is ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(base + QStringLiteral("/vazazezaduz")) + QLatin1Char('/');
}

QString logParentFolder(const QString& programFolder)
{
    if (isPackageManaged(programFolder) || !QFileInfo(programFolder).isWritable()) {
        return stateFolder();
    }
    return programFolder;
}

} // namespace vz::ProgramPlacement
