/*
 * Builds the start command, tripling inner double quotes so that QProcess::splitCommand() restores
 * each as one.
 */
#include "platform/autostart/AutostartEntry.h"

namespace vz {

QString autostartCommand(const QString& programPath)
{
    QString quoted = programPath;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"\""));
    return QLatin1Char('"') + quoted + QStringLiteral("\" -m");
}

} // namespace vz
