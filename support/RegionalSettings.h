#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

class QLocale;

namespace vz {

// The user's short date and long time formats (Qt format strings). Taken from
// the system locale in the program; tests fix them.
struct RegionalSettings {
    QString shortDateFormat; // e.g. "d.M.yyyy"
    QString longTimeFormat; // e.g. "HH:mm:ss"

    static RegionalSettings fromSystem();
    // The locale's short date format and its long time format as hours,
    // minutes and seconds with the locale's time separator (and AM/PM where
    // the locale counts 12 hours). A short date format that names the month
    // (the C locale's "d MMM yyyy") gives way to "d.M.yyyy".
    static RegionalSettings fromLocale(const QLocale& locale);

    // The short date with a four-digit year, whatever the format says.
    QString formatDate(const QDate& date) const;

    // Short date (four-digit year), one blank, long time: the time stamp of
    // log lines and of date-time values turned into text. A local time that
    // does not exist (in a daylight-saving gap) is written as its fields.
    QString formatDateTime(const QDateTime& dateTime) const;

    // Day, month and year in the order and with the separators of the short
    // date format; one or two digits for day and month; two or four for the
    // year, two digits meaning a year from 80 before to 19 after currentYear;
    // a date separator after the year is allowed. Optionally a blank and
    // hours and minutes with optional seconds, separated by the long time
    // format's separator or ':', with optional AM/PM. A local time in a
    // daylight-saving gap moves forward by the length of the gap. The result
    // is in `zone`, or in local time when there is none.
    std::optional<QDateTime> parseDateTime(
        const QString& text, int currentYear, const std::optional<QTimeZone>& zone = std::nullopt) const;
    // The same with today's year, in local time.
    std::optional<QDateTime> parseDateTime(const QString& text) const;
};

} // namespace vz
