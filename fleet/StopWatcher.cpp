/*
 * Checks each release of the model against the stop rule, records a breach in the store and then
 * runs the configured command for it. The store's answer decides whether a release goes on to the
 * log and the command. The command runs synchronously, so check waits for it before it looks at
 * the next release.
 */
#include "fleet/StopWatcher.h"

#include <QProcess>

#include <cstdio>

namespace vz::fleet {

namespace {

constexpr int CommandTimeoutMs = 120 * 1000;

} // namespace

StopWatcher::StopWatcher(FleetStore& store, StopRule rule, QStringList command, Runner run)
    : m_store(store)
    , m_rule(rule)
    , m_command(std::move(command))
    , m_run(std::move(run))
{
}

QStringList StopWatcher::commandFor(const QStringList& command, const ReleaseKey& release)
{
    QStringList result;
    // A copy of each argument is changed, so the template can serve the next release. A replaced
    // value stays within its argument, even if it holds blanks.
    for (QString argument : command) {
        argument.replace(QStringLiteral("{module}"), QString::number(release.module));
        argument.replace(QStringLiteral("{version}"), release.version);
        result << argument;
    }
    return result;
}

int StopWatcher::runCommand(const QStringList& command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    // The list must not be empty, as first() needs an element; check skips an empty command before
    // it gets here.
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(CommandTimeoutMs)) {
        return -1;
    }
    if (!process.waitForFinished(CommandTimeoutMs)) {
        // The second wait lets the killed process end before the QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QList<ReleaseKey> StopWatcher::check(const FleetModel& model, const QDateTime& now)
{
    QList<ReleaseKey> stopped;
    for (const ReleaseStats& stats : model.releases()) {
        if (!m_rule.breached(stats)) {
            continue;
        }
        const QString reason = m_rule.reason(stats);
        // The stop is recorded before the command runs. The exit code is only logged, so a failed
        // command leaves the release stopped and in the returned list.
        if (!m_store.stop({stats.key.module, stats.key.version, now, reason})) {
            continue;
        }
        stopped << stats.key;
        std::fprintf(stderr, "vazazezaduz-fleet: izdanje %d %s je zaustavljeno: %s\n", stats.key.module,
            qPrintable(stats.key.version), qPrintable(reason));
        if (m_command.isEmpty()) {
            continue;
        }
        const QStringList command = commandFor(m_command, stats.key);
        const int code = m_run(command);
        std::fprintf(stderr, "vazazezaduz-fleet: naredba za zaustavljanje '%s' je završena sa kodom %d\n",
            qPrintable(command.join(QLatin1Char(' '))), code);
    }
    return stopped;
}

} // namespace vz::fleet
