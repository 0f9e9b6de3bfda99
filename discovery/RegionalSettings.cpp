/*
 * Takes date and time formats from the system locale and uses the same pair for writing and
 * reading time stamps, so text written under one pair of formats may not be readable under
 * another.
 */
#include "discovery/RegionalSettings.h"

#include <QLocale>
#include <QRegularExpression>

namespace vz {

namespace {

// Qt's long time format may carry the time zone ("t"); the time stamps of
// this program never did.
QString withoutTimeZone(QString format)
{
    // The blanks around the zone go with it: "HH:mm:ss t" becomes "HH:mm:ss".
    static const QRegularExpression zone(QStringLiteral("\\s*t+\\s*"));
    format.replace(zone, QString());
    return format.trimmed();
}

} // namespace

RegionalSettings RegionalSettings::fromSystem()
{
    const QLocale locale = QLocale::system();
    return {locale.dateFormat(QLocale::ShortFormat), withoutTimeZone(locale.timeFormat(QLocale::LongFormat))};
}

QString RegionalSettings::formatDateTime(const QDateTime& dateTime) const
{
    return dateTime.toString(shortDateFormat + QLatin1Char(' ') + longTimeFormat);
}

std::optional<QDateTime> RegionalSettings::parseDateTime(const QString& text) const
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QLocale c = QLocale::c();
    QDateTime full = c.toDateTime(trimmed, shortDateFormat + QLatin1Char(' ') + longTimeFormat);
    if (full.isValid()) {
        return full;
    }
    // Tried second, for text without a time: "5.3.2026" under "d.M.yyyy" gives that day at
    // midnight.
    const QDate date = c.toDate(trimmed, shortDateFormat);
    if (date.isValid()) {
        return QDateTime(date, QTime(0, 0));
    }
    return std::nullopt;
}

} // namespace vz
