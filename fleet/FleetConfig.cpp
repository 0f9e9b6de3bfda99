#include "fleet/FleetConfig.h"

#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <stdexcept>

namespace vz::fleet {

namespace {

int number(const QSettings& ini, const QString& key, int fallback, int low, int high)
{
    if (!ini.contains(key)) {
        return fallback;
    }
    bool ok = false;
    const int value = ini.value(key).toString().trimmed().toInt(&ok);
    if (!ok || value < low || value > high) {
        throw std::runtime_error(QStringLiteral("%1: '%2' nije ceo broj od %3 do %4")
                                     .arg(key, ini.value(key).toString())
                                     .arg(low)
                                     .arg(high)
                                     .toStdString());
    }
    return value;
}

} // namespace

FleetConfig FleetConfig::read(const QString& path)
{
    if (!QFileInfo(path).isFile()) {
        throw std::runtime_error(QStringLiteral("konfiguracija '%1' ne postoji").arg(path).toStdString());
    }
    const QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        throw std::runtime_error(QStringLiteral("konfiguracija '%1' ne može da se pročita").arg(path).toStdString());
    }
    FleetConfig config;
    config.listen = ini.value(QStringLiteral("Server/Listen"), config.listen).toString();
    config.port = number(ini, QStringLiteral("Server/Port"), config.port, 0, 65535);
    config.trustProxy = ini.value(QStringLiteral("Server/TrustProxy"), config.trustProxy).toString();
    config.sqlitePath = ini.value(QStringLiteral("Storage/SQLite"), config.sqlitePath).toString();
    // QSettings splits a value at commas; a connection string has none, but a list would come back joined.
    const QVariant postgres = ini.value(QStringLiteral("Storage/PostgreSQL"));
    config.postgres = postgres.typeId() == QMetaType::QStringList ? postgres.toStringList().join(QLatin1Char(','))
                                                                  : postgres.toString();
    config.floodCapPerHour
        = number(ini, QStringLiteral("Reports/FloodCapPerHour"), config.floodCapPerHour, 0, 100000000);
    config.importLog = ini.value(QStringLiteral("Reports/ImportLog")).toString();
    config.stuckAfterSecs
        = qint64(number(ini, QStringLiteral("Reports/StuckAfterMinutes"), 120, 1, 60 * 24 * 365)) * 60;
    config.stopRule.minCustomers = number(ini, QStringLiteral("Stop/MinCustomers"), 5, 1, 100000000);
    config.stopRule.maxFailedPercent = number(ini, QStringLiteral("Stop/MaxFailedPercent"), 20, 0, 100);
    config.stopRule.enabled = number(ini, QStringLiteral("Stop/Enabled"), 1, 0, 1) == 1;
    const QVariant command = ini.value(QStringLiteral("Stop/Command"));
    const QString commandText = command.typeId() == QMetaType::QStringList
        ? command.toStringList().join(QLatin1Char(','))
        : command.toString();
    config.stopCommand = QProcess::splitCommand(commandText);
    config.stopCheckSecs = number(ini, QStringLiteral("Stop/CheckSeconds"), config.stopCheckSecs, 1, 3600);
    return config;
}

} // namespace vz::fleet
