/*
 * Finds the service's state folder from the environment, lists the accounts that own such state,
 * and recognises a process of this program by its name in /proc.
 */
#include "platform/MachineState.h"

#include "platform/HeadlessProgram.h"

#include <QFile>

#include <sys/stat.h>

namespace vz {

QString machineStateFolder()
{
    QString chosen = qEnvironmentVariable("VAZAZEZADUZ_STATE_DIR");
    if (!chosen.isEmpty()) {
        return chosen;
    }
    // systemd lists the folders of StateDirectory= separated by ":".
    const QString given = qEnvironmentVariable("STATE_DIRECTORY").section(QLatin1Char(':'), 0, 0);
    return given.isEmpty() ? QStringLiteral("/var/lib/vazazezaduz/service") : given;
}

QList<uint> machineStateOwners()
{
    QList<uint> owners {0};
    struct stat folder { };
    // Root is already in the list, so a root-owned folder adds no duplicate; when stat fails, root
    // stands alone.
    if (::stat(QFile::encodeName(machineStateFolder()).constData(), &folder) == 0 && folder.st_uid != 0) {
        owners.append(folder.st_uid);
    }
    return owners;
}

bool isProgramProcess(qint64 pid)
{
    if (pid <= 0) {
        return false;
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray name = comm.readLine(64).trimmed();
    // The kernel keeps the first 15 bytes of a program's name.
    constexpr qsizetype CommLength = 15;
    // The headless name is cut to "vazazezaduz-hea" here; the 11 bytes of the window program's
    // name fit whole.
    return name == QByteArray(HeadlessProgram::WindowProgramFileName).left(CommLength)
        || name == QByteArray(HeadlessProgram::FileName).left(CommLength);
}

} // namespace vz
