#include "platform/launch/WaitingProgramLauncher.h"

#include <QProcess>

namespace vz {

bool WaitingProgramLauncher::RunAndWait(const QString& fileName, const QStringList& arguments)
{
    QProcess process;
    process.setProgram(fileName);
    process.setArguments(arguments);
    // The programs are GUI programs of their own: nothing to feed them, and
    // their output goes where ours goes instead of filling a pipe nobody reads.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted()) {
        return false;
    }
    // waitForFinished gives false both for "still running" and for "nothing to
    // wait for" (ended meanwhile, or the wait itself failed); the state tells
    // them apart, so the loop cannot outlive the process.
    while (!process.waitForFinished(SliceMs)) {
        if (process.state() == QProcess::NotRunning) {
            break;
        }
    }
    return true;
}

} // namespace vz
