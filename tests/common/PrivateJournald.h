#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>

namespace vz::test {

// A journal of the test's own where no system journal runs (containers,
// CI): systemd-journald for a namespace named after this process, so that
// `journalctl --namespace` reads back what was sent over the native
// protocol. Needs root (the daemon binds its sockets under /run/systemd);
// stopped and its files removed at the end.
class PrivateJournald {
public:
    PrivateJournald();
    ~PrivateJournald();
    PrivateJournald(const PrivateJournald&) = delete;
    PrivateJournald& operator=(const PrivateJournald&) = delete;

    bool started() const { return m_started; }
    // Why it could not be started.
    QString why() const { return m_why; }
    // The native protocol's socket of this journal.
    QString socketPath() const;
    // The records of this journal that match `match` (FIELD=value), as
    // journalctl prints them; waits up to 5 seconds for `expected` of them.
    QList<QJsonObject> read(const QString& match, qsizetype expected) const;

private:
    QString runtimeFolder() const;
    QStringList storageFolders() const;

    QString m_namespace;
    QProcess m_daemon;
    bool m_started = false;
    QString m_why;
};

} // namespace vz::test
