/*
 * Turns the service's INI file into a FleetConfig. The text is first flattened into a map from
 * section and key to the raw value; read() then asks that map for each key it knows and keeps the
 * default where one is absent. Whole numbers pass a range check that throws, so the caller gets
 * either a complete configuration or an exception. Keys that read() does not ask for are ignored
 * without a message.
 */
#include "fleet/FleetConfig.h"

#include <QFile>
#include <QMap>
#include <QProcess>

#include <stdexcept>

namespace vz::fleet {

namespace {

constexpr qint64 MaxConfigBytes = 1024 * 1024;

// "Section/Key" -> the value as written: the text after the first "=", blanks
// around it removed and nothing else touched, so a command line or a
// connection string keeps its quotes and commas. Lines starting with ";" or
// "#" are comments.
using Values = QMap<QString, QString>;

Values readValues(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(
            QStringLiteral("konfiguracija '%1' ne može da se pročita: %2").arg(path, file.errorString()).toStdString());
    }
    // One byte more than the limit is requested, so a file of exactly 1048576 bytes passes and a
    // longer one is noticed without being read whole.
    const QByteArray bytes = file.read(MaxConfigBytes + 1);
    if (bytes.size() > MaxConfigBytes) {
        throw std::runtime_error(QStringLiteral("konfiguracija '%1' je prevelika").arg(path).toStdString());
    }
    Values values;
    QString section;
    for (const QString& raw : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // A line without "=" or with nothing before it is skipped. Only the first "=" splits, so
        // "PostgreSQL=host=db port=5432" gives "host=db port=5432". A repeated key keeps its last
        // value.
        if (equals > 0) {
            values.insert(section + QLatin1Char('/') + line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
        }
    }
    return values;
}

int number(const Values& values, const QString& key, int fallback, int low, int high)
{
    // An absent key returns the fallback unchecked; a key present with an empty value fails the
    // conversion below and throws.
    if (!values.contains(key)) {
        return fallback;
    }
    bool ok = false;
    const int value = values.value(key).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw std::runtime_error(QStringLiteral("%1: '%2' nije ceo broj od %3 do %4")
                                     .arg(key, values.value(key))
                                     .arg(low)
                                     .arg(high)
                                     .toStdString());
    }
    return value;
}

} // namespace

FleetConfig FleetConfig::read(const QString& path)
{
    const Values values = readValues(path);
    FleetConfig config;
    // For string keys, one that is present but empty replaces the default with an empty string.
    config.listen = values.value(QStringLiteral("Server/Listen"), config.listen);
    config.port = number(values, QStringLiteral("Server/Port"), config.port, 0, 65535);
    config.trustProxy = values.value(QStringLiteral("Server/TrustProxy"), config.trustProxy);
    config.sqlitePath = values.value(QStringLiteral("Storage/SQLite"), config.sqlitePath);
    config.postgres = values.value(QStringLiteral("Storage/PostgreSQL"));
    config.floodCapPerHour
        = number(values, QStringLiteral("Reports/FloodCapPerHour"), config.floodCapPerHour, 0, 100000000);
    config.importLog = values.value(QStringLiteral("Reports/ImportLog"));
    // Minutes in the file become seconds in the field: the fallback of 120 is stored as 7200.
    config.stuckAfterSecs
        = qint64(number(values, QStringLiteral("Reports/StuckAfterMinutes"), 120, 1, 60 * 24 * 365)) * 60;
    config.stopRule.minCustomers = number(values, QStringLiteral("Stop/MinCustomers"), 5, 1, 100000000);
    config.stopRule.maxFailedPercent = number(values, QStringLiteral("Stop/MaxFailedPercent"), 20, 0, 100);
    config.stopRule.enabled = number(values, QStringLiteral("Stop/Enabled"), 1, 0, 1) == 1;
    // Double quotes keep an argument with blanks in one piece; an absent key gives an empty list.
    config.stopCommand = QProcess::splitCommand(values.value(QStringLiteral("Stop/Command")));
    config.stopCheckSecs = number(values, QStringLiteral("Stop/CheckSeconds"), config.stopCheckSecs, 1, 3600);
    return config;
}

} // namespace vz::fleet
