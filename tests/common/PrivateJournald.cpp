/*
 * Runs a systemd-journald under a namespace named after the test's process id, so that tests read
 * back real entries apart from the system's own journal. The constructor starts it and waits for
 * its socket; if that fails, the reason is left in m_why instead of being thrown. read() asks
 * journalctl for that namespace, and the destructor stops the daemon before it deletes the
 * folders.
 */
#include "common/PrivateJournald.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <unistd.h>

namespace vz::test {

namespace {

constexpr auto Daemon = "/lib/systemd/systemd-journald";
constexpr int WaitMs = 5000;

} // namespace

PrivateJournald::PrivateJournald()
    : m_namespace(QStringLiteral("vztest%1").arg(QCoreApplication::applicationPid()))
{
    if (::geteuid() != 0) {
        m_why = QStringLiteral("a journal of its own needs root");
        return;
    }
    if (!QFileInfo(QString::fromLatin1(Daemon)).isExecutable()) {
        m_why = QStringLiteral("%1 is not installed").arg(QString::fromLatin1(Daemon));
        return;
    }
    // What a crashed earlier test of the same pid left would be read back.
    for (const QString& folder : storageFolders()) {
        QDir(folder).removeRecursively();
    }
    // Puts the daemon's error output into what readAll() returns below, so that m_why can carry
    // it.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QString::fromLatin1(Daemon), {m_namespace});
    if (!m_daemon.waitForStarted(WaitMs)) {
        m_why = QStringLiteral("systemd-journald did not start: ") + m_daemon.errorString();
        return;
    }
    const QDeadlineTimer deadline(WaitMs);
    // A started process need not be listening yet; the socket's appearance is what marks it as
    // ready.
    while (!QFileInfo::exists(socketPath()) && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        QThread::msleep(20);
    }
    m_started = QFileInfo::exists(socketPath()) && m_daemon.state() == QProcess::Running;
    if (!m_started) {
        m_why = QStringLiteral("systemd-journald gave no socket: ") + QString::fromUtf8(m_daemon.readAll());
    }
}

PrivateJournald::~PrivateJournald()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(WaitMs)) {
            m_daemon.kill();
            m_daemon.waitForFinished(WaitMs);
        }
    }
    // Comes after the stop, as a running daemon could still write into these folders.
    QDir(runtimeFolder()).removeRecursively();
    for (const QString& folder : storageFolders()) {
        QDir(folder).removeRecursively();
    }
}

QString PrivateJournald::socketPath() const
{
    return runtimeFolder() + QStringLiteral("/socket");
}

QString PrivateJournald::runtimeFolder() const
{
    return QStringLiteral("/run/systemd/journal.") + m_namespace;
}

QStringList PrivateJournald::storageFolders() const
{
    // Persistent where /var/log/journal exists, else in memory.
    QFile id(QStringLiteral("/etc/machine-id"));
    if (!id.open(QIODevice::ReadOnly)) {
        // Without the machine id the folders cannot be named, so the callers' loops then delete
        // nothing.
        return {};
    }
    const QString folder = QString::fromLatin1(id.readAll().trimmed()) + QLatin1Char('.') + m_namespace;
    return {QStringLiteral("/var/log/journal/") + folder, QStringLiteral("/run/log/journal/") + folder};
}

QList<QJsonObject> PrivateJournald::read(const QString& match, qsizetype expected) const
{
    const QDeadlineTimer deadline(WaitMs);
    QList<QJsonObject> records;
    // An entry can be readable some time after it was sent, so the query is repeated until enough
    // are there. Each pass reads all matches anew, hence the clear(). At the deadline the list may
    // be short, and an expected count of 0 runs no query.
    while (records.size() < expected && !deadline.hasExpired()) {
        records.clear();
        QProcess journalctl;
        // --all keeps long values, which the JSON output would otherwise replace with null.
        journalctl.start(QStringLiteral("journalctl"),
            {QStringLiteral("--namespace=") + m_namespace, QStringLiteral("--all"), QStringLiteral("-o"),
                QStringLiteral("json"), match});
        journalctl.waitForFinished(WaitMs);
        for (const QByteArray& line : journalctl.readAllStandardOutput().split('\n')) {
            if (!line.trimmed().isEmpty()) {
                records << QJsonDocument::fromJson(line).object();
            }
        }
        if (records.size() < expected) {
            QThread::msleep(50);
        }
    }
    return records;
}

} // namespace vz::test
