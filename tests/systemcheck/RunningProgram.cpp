/*
 * Gives tests a real process whose executable name they choose. The constructor copies sleep and
 * starts it, the destructor kills it if it still runs, and in between its state is read through
 * QProcess and /proc. If the copy or the start fails the pid stays 0, so started() has to be
 * checked first.
 */
#include "RunningProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <csignal>

namespace vz::test {

RunningProgram::RunningProgram(const QString& folder, const QString& fileName, Term term)
    : m_path(QDir(folder).filePath(fileName))
{
    // An existing file is reused, which lets several instances run from one path.
    if (!QFile::exists(m_path)) {
        if (!QFile::copy(QStringLiteral("/bin/sleep"), m_path))
            return;
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    if (term == Term::Ignores) {
        // An ignored signal stays ignored across exec, so sleep cannot be asked to end.
        m_process.setChildProcessModifier([] { ::signal(SIGTERM, SIG_IGN); });
    }
    // The 300 seconds bound its life if the destructor never gets to run.
    m_process.start(m_path, {QStringLiteral("300")});
    if (m_process.waitForStarted(5000))
        m_pid = static_cast<quint32>(m_process.processId());
}

RunningProgram::~RunningProgram()
{
    if (m_process.state() != QProcess::NotRunning) {
        // SIGKILL also ends a program that ignores SIGTERM; the wait reaps it.
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool RunningProgram::ignoresTerm() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (m_pid == 0 || !status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            // The mask is hexadecimal with signal n at bit n-1: SIGTERM is 15, so bit 14, value
            // 0x4000.
            return ok && (mask & (1ULL << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

int RunningProgram::endSignal() const
{
    // On Unix, QProcess keeps the signal number as the exit code after a crash exit.
    return m_process.exitStatus() == QProcess::CrashExit ? m_process.exitCode() : 0;
}

bool RunningProgram::endsWithin(int ms)
{
    // waitForFinished returns false for a process that is no longer running, so repeated calls
    // need this answer first.
    if (m_process.state() == QProcess::NotRunning)
        return true;
    return m_process.waitForFinished(ms);
}

QString uniqueProgramName(const QString& stem, const QString& suffix)
{
    // With pid 4711, "Knjige" and the default suffix give "Knjige4711.exe".
    return stem + QString::number(QCoreApplication::applicationPid()) + suffix;
}

} // namespace vz::test
