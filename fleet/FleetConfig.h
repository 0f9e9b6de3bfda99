#pragma once

#include "fleet/StopRule.h"

#include <QString>
#include <QStringList>

namespace vz::fleet {

// The service's configuration file (INI), every key optional:
//
//   [Server]   Listen=127.0.0.1  Port=8090  TrustProxy=127.0.0.1
//   [Storage]  SQLite=/var/lib/vazazezaduz-fleet/fleet.sqlite  PostgreSQL=<libpq connection string>
//   [Reports]  FloodCapPerHour=1000  ImportLog=/var/log/nginx/vazazezaduz-reports.log  StuckAfterMinutes=120
//   [Stop]     MinCustomers=5  MaxFailedPercent=20  Command=<program and arguments>  CheckSeconds=10
struct FleetConfig {
    QString listen = QStringLiteral("127.0.0.1");
    int port = 8090;
    // A peer at this address is nginx: its X-Real-IP names the installation.
    QString trustProxy = QStringLiteral("127.0.0.1");
    QString sqlitePath = QStringLiteral("/var/lib/vazazezaduz-fleet/fleet.sqlite");
    QString postgres; // when set, used instead of SQLite
    int floodCapPerHour = 1000; // 0: no cap
    QString importLog;
    qint64 stuckAfterSecs = 120 * 60;
    StopRule stopRule;
    // Split like a shell would split it, but never run by one: {module} and
    // {version} in an argument are replaced by the stopped release's.
    QStringList stopCommand;
    int stopCheckSecs = 10;

    // Throws std::runtime_error naming the key of a value that cannot be used.
    static FleetConfig read(const QString& path);
};

} // namespace vz::fleet
