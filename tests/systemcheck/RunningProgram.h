#pragma once

#include <QProcess>
#include <QString>

namespace vz::test {

// A copy of /bin/sleep under a module's file name, running until the object
// goes (or something ends it). The process's name is then that file name.
class RunningProgram {
public:
    enum class Term { Obeys, Ignores };

    RunningProgram(const QString& folder, const QString& fileName, Term term = Term::Obeys);
    ~RunningProgram();
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    bool started() const { return m_pid != 0; }
    quint32 pid() const { return m_pid; }
    QString path() const { return m_path; }
    // True when the process has ended within the time (it is reaped then).
    bool endsWithin(int ms);
    bool stillRunning() { return !endsWithin(100); }
    // The program's SIGTERM is ignored now (the kernel's own record of it).
    bool ignoresTerm() const;
    // The signal that ended it, once it has ended; 0 when it exited.
    int endSignal() const;

private:
    QString m_path;
    QProcess m_process;
    quint32 m_pid = 0;
};

// A module-like file name that no other test process uses at the same time.
QString uniqueProgramName(const QString& stem, const QString& suffix = QStringLiteral(".exe"));

} // namespace vz::test
