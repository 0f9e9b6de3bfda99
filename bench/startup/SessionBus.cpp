/*
 * Runs a private dbus-daemon through a shell and learns its address by polling the file the daemon
 * prints it to.
 */
#include "startup/SessionBus.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include <stdexcept>

namespace vz::bench {

namespace {

// Evaluated while m_daemon is being initialized, so a missing daemon throws before any process
// starts.
QString requireDbusDaemon()
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
        throw std::runtime_error("dbus-daemon is needed for a session bus");
    }
    return QStringLiteral("sh");
}

} // namespace

// The shell opens descriptor 3 on bus.address, then exec replaces it with dbus-daemon, which keeps
// the same process id.
SessionBus::SessionBus(const QProcessEnvironment& environment, const QDir& work)
    : m_daemon(requireDbusDaemon(),
        {QStringLiteral("-c"),
            QStringLiteral("exec dbus-daemon --session --nofork --address=unix:dir='%1' --print-address=3 3>'%2'")
                .arg(work.absolutePath(), work.filePath(QStringLiteral("bus.address")))},
        environment, work.filePath(QStringLiteral("bus.out")))
{
    const QString addressFile = work.filePath(QStringLiteral("bus.address"));
    const QDeadlineTimer deadline(20000);
    // The redirection creates the file empty before the daemon writes, so the wait is for content,
    // not existence.
    while (readFile(addressFile).trimmed().isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    m_address = QString::fromUtf8(readFile(addressFile).trimmed());
    if (m_address.isEmpty()) {
        throw std::runtime_error("dbus-daemon did not start");
    }
}

} // namespace vz::bench
