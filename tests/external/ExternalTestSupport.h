#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace vz::test {

// A socket name no other test (or test run) uses.
inline QString uniqueSocketName()
{
    static int counter = 0;
    return QStringLiteral("vz-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

// Runs a program to its end while this thread keeps serving its events (the
// senders wait for our answer); gives its exit code, -1 when it did not start
// or crashed.
inline int runServingEvents(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        return -1;
    }
    while (!process.waitForFinished(10) && process.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

inline QString notifyTool()
{
    return QStringLiteral(VZ_NOTIFY_TOOL);
}

} // namespace vz::test
