#include "support/DateTime.h"

#include <cmath>
#include <optional>

namespace vz {

namespace {

constexpr qint64 MSecsPerDay = 24LL * 60 * 60 * 1000;
// 0001-01-01 and 9999-12-31 23:59:59.999 as TDateTime.
constexpr double MinValue = -693593.0;
constexpr double MaxValue = 2958466.0;

qint64 julianDayOfZero()
{
    return QDate(1899, 12, 30).toJulianDay();
}

struct DayAndTime {
    qint64 day; // days from 1899-12-30, truncated toward zero
    qint64 msOfDay; // 0 .. MSecsPerDay - 1
};

std::optional<DayAndTime> split(TDateTime value)
{
    if (!std::isfinite(value) || value <= MinValue - 1 || value >= MaxValue) {
        return std::nullopt;
    }
    // The sign belongs to the day only; round the magnitude so -1.25 and 1.25
    // carry the same time of day.
    const qint64 magnitude = std::llround(std::fabs(value) * double(MSecsPerDay));
    const qint64 day = magnitude / MSecsPerDay;
    return DayAndTime {value < 0 ? -day : day, magnitude % MSecsPerDay};
}

// Milliseconds on one straight time line, so negative values compare by the instant they name.
qint64 linear(const DayAndTime& parts)
{
    return parts.day * MSecsPerDay + parts.msOfDay;
}

} // namespace

TDateTime dateTimeFromQDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid()) {
        return NoDate;
    }
    const qint64 day = dateTime.date().toJulianDay() - julianDayOfZero();
    const double fraction = double(dateTime.time().msecsSinceStartOfDay()) / double(MSecsPerDay);
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

QDateTime qDateTimeFromDateTime(TDateTime value)
{
    const std::optional<DayAndTime> parts = split(value);
    if (!parts) {
        return {};
    }
    const QDate date = QDate::fromJulianDay(julianDayOfZero() + parts->day);
    if (date.year() < 1 || date.year() > 9999) {
        return {};
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(parts->msOfDay)), Qt::UTC);
}

bool IsDateSet(TDateTime value)
{
    return value != NoDate;
}

bool IsLaterDate(TDateTime a, TDateTime b)
{
    const std::optional<DayAndTime> first = split(a);
    const std::optional<DayAndTime> second = split(b);
    if (!first || !second) {
        return b > a;
    }
    return linear(*second) > linear(*first);
}

} // namespace vz
