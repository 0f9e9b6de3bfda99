#pragma once

#include <QDateTime>

namespace vz {

// Days since 1899-12-30 00:00; the fraction is the time of day. For negative
// values the fraction is still the time of day counted forward from midnight:
// -1.25 is 1899-12-29 06:00. Resolution: one millisecond.
using TDateTime = double;

// "No date". Note that it is also the value of 1899-12-29 00:00.
constexpr TDateTime NoDate = -1;

// The calendar and clock fields of the value, as they are: no time zone
// conversion. An invalid QDateTime gives NoDate.
TDateTime dateTimeFromQDateTime(const QDateTime& dateTime);

// The fields of the value, rounded to the millisecond, in a QDateTime with the
// UTC time spec (chosen only because it has no daylight-saving gaps, so every
// field combination survives). Years outside 1..9999 and values that are not
// finite give an invalid QDateTime.
QDateTime qDateTimeFromDateTime(TDateTime value);

// Anything but NoDate; zero is a date.
bool IsDateSet(TDateTime value);

// b strictly later than a, to the millisecond.
bool IsLaterDate(TDateTime a, TDateTime b);

} // namespace vz
