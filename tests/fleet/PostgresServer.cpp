/*
 * Sets up and runs a private PostgreSQL server for the tests. The constructor makes a cluster with
 * initdb, starts the server detached on a free port and polls it until it answers; connection()
 * then creates databases in it, and the destructor stops it. Helper commands go through run(),
 * which waits for them and keeps the output of a failed one in m_error. When the test runs as
 * root, these commands and the server itself switch to the postgres account.
 */
#include "PostgresServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vz::test {

namespace {

// The folder names are sorted as text in reverse, so with 15 and 17 installed the tools of 17 are
// used. Without that folder the bare name is returned and looked up in PATH.
QString pgBin(const QString& name)
{
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql"))
                                     .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed);
    return versions.isEmpty() ? name : QStringLiteral("/usr/lib/postgresql/%1/bin/%2").arg(versions.first(), name);
}

// The command as the unprivileged user: PostgreSQL refuses to run as root.
QStringList asUser(const QStringList& command)
{
    if (::geteuid() != 0) {
        return command;
    }
    return QStringList {QStringLiteral("setpriv"), QStringLiteral("--reuid=postgres"),
               QStringLiteral("--regid=postgres"), QStringLiteral("--init-groups"), QStringLiteral("--")}
    + command;
}

int freePort()
{
    // Port 0 lets the system choose a free port. The probe closes on return, which leaves the port
    // for the server to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

bool PostgresServer::run(const QStringList& command)
{
    const QStringList full = asUser(command);
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(full.first(), full.mid(1));
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1: %2").arg(full.join(QLatin1Char(' ')), QString::fromUtf8(process.readAll()));
        return false;
    }
    return true;
}

PostgresServer::PostgresServer()
{
    const QString data = m_folder.filePath(QStringLiteral("data"));
    // A temporary folder is open to its owner alone. The postgres account must be able to enter it
    // and create the cluster and the socket there.
    if (::geteuid() == 0) {
        QFile::setPermissions(
            m_folder.path(), QFile::permissions(m_folder.path()) | QFile::ExeOther | QFile::ReadOther);
        QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), m_folder.path()});
    }
    // On failure m_pid stays 0, so running() reports false and error() holds initdb's output.
    if (!run({pgBin(QStringLiteral("initdb")), QStringLiteral("-D"), data, QStringLiteral("-A"),
            QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("fleet"), QStringLiteral("-E"),
            QStringLiteral("UTF8"), QStringLiteral("--no-sync")})) {
        return;
    }
    m_port = freePort();
    // The socket goes into the temporary folder, as the default socket folder may not be writable
    // for this user. The data is thrown away after the run, so fsync is turned off for speed.
    const QStringList command = asUser({pgBin(QStringLiteral("postgres")), QStringLiteral("-D"), data,
        QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(m_port),
        QStringLiteral("-k"), m_folder.path(), QStringLiteral("-c"), QStringLiteral("fsync=off")});
    QProcess server;
    server.setProgram(command.first());
    server.setArguments(command.mid(1));
    server.setStandardOutputFile(m_folder.filePath(QStringLiteral("server.log")));
    server.setStandardErrorFile(m_folder.filePath(QStringLiteral("server.log")));
    // Detached, the server outlives this local QProcess. setpriv replaces itself with the command
    // it is given, so m_pid is the server's own pid as root too.
    if (!server.startDetached(&m_pid)) {
        m_error = QStringLiteral("postgres se nije pokrenuo");
        m_pid = 0;
        return;
    }
    // Up to 300 tries with a pause of 100 ms: about 30 seconds, plus the time of the calls
    // themselves.
    for (int i = 0; i < 300; ++i) {
        if (run({pgBin(QStringLiteral("pg_isready")), QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                QStringLiteral("-p"), QString::number(m_port)})) {
            // Tries made before the server was ready have left their output here.
            m_error.clear();
            return;
        }
        QThread::msleep(100);
    }
    QFile log(m_folder.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("postgres ne odgovara: %1").arg(QString::fromUtf8(log.readAll()));
}

PostgresServer::~PostgresServer()
{
    // Pid 0 would send the signal to the test's own process group.
    if (m_pid > 0) {
        ::kill(static_cast<pid_t>(m_pid), SIGTERM); // smart shutdown of our own server only
        // Signal 0 only asks whether the process exists. The wait, 10 seconds at most, lets the
        // server finish with its files before m_folder is deleted after this body.
        for (int i = 0; i < 100 && ::kill(static_cast<pid_t>(m_pid), 0) == 0; ++i) {
            QThread::msleep(100);
        }
    }
}

QString PostgresServer::connection(const QString& database)
{
    const QString base = QStringLiteral("host=127.0.0.1 port=%1 user=fleet").arg(m_port);
    run({pgBin(QStringLiteral("createdb")), QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
        QString::number(m_port), QStringLiteral("-U"), QStringLiteral("fleet"), database});
    return base + QStringLiteral(" dbname=") + database;
}

} // namespace vz::test
