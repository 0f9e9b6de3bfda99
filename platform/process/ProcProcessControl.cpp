/*
 * Finds processes by the name of their executable and ends them by signal, with /proc as the
 * source for both. Nothing but the timing is kept between calls: each one reads /proc afresh, and
 * a process may vanish between being listed and being looked at. The helpers therefore answer
 * "unknown" or "gone" for an entry they cannot read instead of failing.
 */
#include "platform/process/ProcProcessControl.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <thread>

#include <sys/types.h>
#include <unistd.h>

namespace vz {
namespace {

QString procPath(quint32 pid, const char* entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// Signals only real single processes: 0 and negative ids would reach groups.
bool signalProcess(quint32 pid, int signal)
{
    // An id above INT_MAX would turn negative as a pid_t: 4294967295 becomes -1, which addresses
    // every process we may signal.
    if (pid == 0 || pid > static_cast<quint32>(INT_MAX) || static_cast<pid_t>(pid) == ::getpid()) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), signal) == 0;
}

} // namespace

QList<quint32> ProcProcessControl::processIds()
{
    QList<quint32> ids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const quint32 pid = entry.toUInt(&ok);
        // Entries such as "self" or "sys" do not parse as numbers and drop out here.
        if (ok && pid != 0) {
            ids << pid;
        }
    }
    std::sort(ids.begin(), ids.end());
    // Cut after sorting, so the lowest ids are the ones kept.
    if (ids.size() > MaxProcesses) {
        ids.resize(MaxProcesses);
    }
    return ids;
}

QString ProcProcessControl::processName(quint32 pid)
{
    const QByteArray link = QFile::encodeName(procPath(pid, "exe"));
    QByteArray target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(link.constData(), target.data(), static_cast<size_t>(target.size()));
    if (length <= 0) {
        return QStringLiteral("unknown");
    }
    // readlink writes no terminator; its return value is the length of the path.
    target.truncate(length);
    // The kernel marks a program file replaced or removed since the start.
    const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted)) {
        target.chop(deleted.size());
    }
    const QString path = QFile::decodeName(target);
    // "/usr/bin/foo" gives "foo". Without a slash the index is -1 and the whole text is kept.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool ProcProcessControl::isGone(quint32 pid)
{
    QFile stat(procPath(pid, "stat"));
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    const QByteArray line = stat.readAll();
    // "<pid> (<comm>) <state> ..."; comm may itself hold ')'.
    const qsizetype close = line.lastIndexOf(')');
    // The state stands two places behind the last ')': in "42 (a) b) S 1" that is 'S'. An empty or
    // cut line counts as gone.
    if (close < 0 || close + 2 >= line.size()) {
        return true;
    }
    const char state = line.at(close + 2);
    // A zombie keeps its entry until its parent reaps it; without this test waitGone would sit out
    // its whole limit on a process that has ended.
    return state == 'Z' || state == 'X' || state == 'x';
}

quint32 ProcProcessControl::FindProcessByName(const QString& name, QList<quint32>* list)
{
    for (const quint32 pid : processIds()) {
        if (processName(pid).compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // Without a list the search stops at the lowest matching id, and 0 means none was found.
        if (list == nullptr) {
            return pid;
        }
        list->append(pid);
    }
    return list != nullptr ? static_cast<quint32>(list->size()) : 0;
}

bool ProcProcessControl::waitGone(quint32 pid, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Tested before the clock, so even a limit of zero gets one look.
    while (!isGone(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(m_timing.poll);
    }
    return true;
}

// Blocks the caller for about 4 seconds at worst with the default timing, 3 after SIGTERM and 1
// after SIGKILL.
bool ProcProcessControl::KillProcess(quint32 pid)
{
    if (!signalProcess(pid, SIGTERM)) {
        return false;
    }
    if (waitGone(pid, m_timing.termGrace)) {
        return true;
    }
    // It ignored the request; it may also have ended just now (ESRCH).
    if (!signalProcess(pid, SIGKILL) && errno != ESRCH) {
        // errno comes from kill here, since the id already passed the range and own-process tests
        // for SIGTERM.
        return false;
    }
    return waitGone(pid, m_timing.killGrace);
}

} // namespace vz
