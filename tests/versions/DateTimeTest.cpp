/*
 * Checks the conversions between a TDateTime, a double that counts days from 1899-12-30, and a
 * QDateTime, along with the helpers that tell whether a date is set and which of two is later. One
 * table of exact values runs in both directions, a second holds values that fall between
 * milliseconds and runs one way, and single tests cover input without a valid result. Two random
 * tests then chain both conversions over the years 1 to 9999. Instants are compared as text to the
 * millisecond, doubles mostly within a small tolerance.
 */
#include "support/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <random>

namespace vz {
namespace {

// A double, so that dividing whole milliseconds by it gives a fraction of a day: 43200000 /
// MSecsPerDay is 0.5, where integers would give 0.
constexpr double MSecsPerDay = 86400000.0;

QDateTime fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Leaves out the time spec, so two instants with the same fields but different specs compare equal
// here. An invalid value gets a word of its own, which keeps a failed comparison readable.
std::string text(const QDateTime& dt)
{
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString() : "invalid";
}

struct KnownCase {
    TDateTime value;
    QDateTime dateTime;
};

// Both directions for values that name an instant exactly.
class KnownValues : public ::testing::TestWithParam<KnownCase> { };

TEST_P(KnownValues, ToQDateTime)
{
    const QDateTime converted = qDateTimeFromDateTime(GetParam().value);
    EXPECT_EQ(text(converted), text(GetParam().dateTime)) << GetParam().value;
    EXPECT_EQ(converted.timeSpec(), Qt::UTC);
}

TEST_P(KnownValues, FromQDateTime)
{
    // 1e-9 of a day is about 0.09 ms, so an error of a single millisecond still fails.
    EXPECT_NEAR(dateTimeFromQDateTime(GetParam().dateTime), GetParam().value, 1e-9) << text(GetParam().dateTime);
}

// The whole part picks the day and the size of the fraction the time: -1.75 is day -1, 1899-12-29,
// at 18:00. Values between -1 and 0 do not belong here, because they come back positive and would
// fail FromQDateTime.
INSTANTIATE_TEST_SUITE_P(Cases, KnownValues,
    ::testing::Values(KnownCase {0, fields(1899, 12, 30)}, KnownCase {1, fields(1899, 12, 31)},
        KnownCase {2, fields(1900, 1, 1)}, KnownCase {0.25, fields(1899, 12, 30, 6)},
        KnownCase {45000.5, fields(2023, 3, 15, 12)}, KnownCase {36526, fields(2000, 1, 1)},
        KnownCase {36585, fields(2000, 2, 29)}, KnownCase {45000 + 0.875, fields(2023, 3, 15, 21)},
        KnownCase {45000 + (21 * 3600 + 30 * 60 + 0.123) / 86400.0, fields(2023, 3, 15, 21, 30, 0, 123)},
        KnownCase {45000 + 86399999 / MSecsPerDay, fields(2023, 3, 15, 23, 59, 59, 999)},
        // Before the zero day the fraction is still the time of day.
        KnownCase {-1, fields(1899, 12, 29)}, KnownCase {-1.25, fields(1899, 12, 29, 6)},
        KnownCase {-1.75, fields(1899, 12, 29, 18)}, KnownCase {-2.5, fields(1899, 12, 28, 12)},
        KnownCase {-36522, fields(1800, 1, 1)}, KnownCase {-693593, fields(1, 1, 1)},
        KnownCase {-693593 - 86399999 / MSecsPerDay, fields(1, 1, 1, 23, 59, 59, 999)},
        KnownCase {2958465, fields(9999, 12, 31)},
        KnownCase {2958465 + 86399999 / MSecsPerDay, fields(9999, 12, 31, 23, 59, 59, 999)}));

struct RoundingCase {
    TDateTime value;
    QDateTime dateTime;
};

// Runs one way only: the extra part of a millisecond is lost, so the value could not come back
// exactly.
class RoundsToTheMillisecond : public ::testing::TestWithParam<RoundingCase> { };

TEST_P(RoundsToTheMillisecond, ToQDateTime)
{
    EXPECT_EQ(text(qDateTimeFromDateTime(GetParam().value)), text(GetParam().dateTime))
        << std::setprecision(17) << GetParam().value;
}

// Rounding works on the distance from zero, not on the clock. -2 plus 0.3 ms is day -1 with a
// fraction just below 1; it must become -2, which is 1899-12-28, although carrying the clock past
// midnight would give 1899-12-30.
INSTANTIATE_TEST_SUITE_P(Cases, RoundsToTheMillisecond,
    ::testing::Values(RoundingCase {45000.5 + 0.4 / MSecsPerDay, fields(2023, 3, 15, 12)},
        RoundingCase {45000.5 + 0.6 / MSecsPerDay, fields(2023, 3, 15, 12, 0, 0, 1)},
        RoundingCase {45000.5 - 0.4 / MSecsPerDay, fields(2023, 3, 15, 12)},
        // Rounding up over midnight moves to the next day.
        RoundingCase {45001 - 0.3 / MSecsPerDay, fields(2023, 3, 16)}, RoundingCase {1 - 1e-12, fields(1899, 12, 31)},
        // ... and for a negative value to the day before.
        RoundingCase {-2 + 0.3 / MSecsPerDay, fields(1899, 12, 28)},
        RoundingCase {-1.25 - 0.6 / MSecsPerDay, fields(1899, 12, 29, 6, 0, 0, 1)},
        // -0.5 and 0.5 are the same instant: no day -0 before day 0.
        RoundingCase {-0.5, fields(1899, 12, 30, 12)}, RoundingCase {0.5, fields(1899, 12, 30, 12)}));

// The range is checked after rounding: 2958466 less 0.1 ms still starts with 2958465, the last
// day, but rounds up to a day in the year 10000.
TEST(qDateTimeFromDateTime, ValuesWithoutACalendarDayAreInvalid)
{
    for (double value : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity(), 2958466.0, 1e300, -693594.0, -1e300, 2958466 - 0.1 / MSecsPerDay,
             -693594 + 0.1 / MSecsPerDay}) {
        EXPECT_FALSE(qDateTimeFromDateTime(value).isValid()) << std::setprecision(17) << value;
    }
}

// 23:30 is close enough to midnight that a conversion to UTC would show at once: an offset of
// -36000 seconds would move it to 09:30 on the next day.
TEST(dateTimeFromQDateTime, TakesTheFieldsWhateverTheTimeSpec)
{
    const QDate date(2023, 3, 15);
    const QTime time(23, 30, 15, 250);
    const TDateTime expected = 45000 + (23 * 3600 + 30 * 60 + 15.25) / 86400.0;
    EXPECT_NEAR(dateTimeFromQDateTime(QDateTime(date, time, Qt::UTC)), expected, 1e-10);
    EXPECT_NEAR(dateTimeFromQDateTime(QDateTime(date, time, Qt::LocalTime)), expected, 1e-10);
    EXPECT_NEAR(dateTimeFromQDateTime(QDateTime(date, time, Qt::OffsetFromUTC, 7200)), expected, 1e-10);
    EXPECT_NEAR(dateTimeFromQDateTime(QDateTime(date, time, Qt::OffsetFromUTC, -36000)), expected, 1e-10);
}

TEST(dateTimeFromQDateTime, InvalidGivesNoDate)
{
    EXPECT_EQ(dateTimeFromQDateTime(QDateTime()), NoDate);
    // 30 February makes the QDate invalid, and with it the whole QDateTime, even though the time
    // is good.
    EXPECT_EQ(dateTimeFromQDateTime(QDateTime(QDate(2023, 2, 30), QTime(1, 0), Qt::UTC)), NoDate);
}

// Random instants over the whole calendar, to the millisecond, both ways.
TEST(DateTime, RandomInstantsSurviveTheRoundTrip)
{
    std::mt19937_64 random(20230315);
    const qint64 firstDay = QDate(1, 1, 1).toJulianDay();
    const qint64 lastDay = QDate(9999, 12, 31).toJulianDay();
    std::uniform_int_distribution<qint64> anyDay(firstDay, lastDay);
    // Every fourth draw comes from these 22 days around the zero day, where the sign changes.
    // Among some 3.65 million days the other draws would hardly ever land there.
    std::uniform_int_distribution<qint64> nearDay(QDate(1899, 12, 20).toJulianDay(), QDate(1900, 1, 10).toJulianDay());
    std::uniform_int_distribution<int> anyMsec(0, 86399999);
    for (int i = 0; i < 20000; ++i) {
        const qint64 day = i % 4 == 0 ? nearDay(random) : anyDay(random);
        const QDateTime instant(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(anyMsec(random)), Qt::UTC);
        const TDateTime value = dateTimeFromQDateTime(instant);
        ASSERT_EQ(text(qDateTimeFromDateTime(value)), text(instant)) << std::setprecision(17) << value;
        // The value itself is what the definition says, within the precision of a double.
        const double days = double(day - QDate(1899, 12, 30).toJulianDay());
        const double fraction = instant.time().msecsSinceStartOfDay() / MSecsPerDay;
        // Before the zero day the fraction is subtracted, so 1899-12-28 12:00 is -2 - 0.5 = -2.5.
        ASSERT_NEAR(value, days < 0 ? days - fraction : days + fraction, 1e-9) << text(instant);
    }
}

TEST(DateTime, RandomValuesComeBackWithinHalfAMillisecond)
{
    std::mt19937_64 random(42);
    // Both ends stay inside the valid range even after rounding: the upper one is 23:45:36 on the
    // last day.
    std::uniform_real_distribution<double> anyValue(-693593.0, 2958465.99);
    for (int i = 0; i < 20000; ++i) {
        const TDateTime value = anyValue(random);
        const QDateTime converted = qDateTimeFromDateTime(value);
        ASSERT_TRUE(converted.isValid()) << std::setprecision(17) << value;
        const TDateTime back = dateTimeFromQDateTime(converted);
        // Rounded to the nearest millisecond (plus the double's own error); only -0.x turns into 0.x (the same
        // instant).
        ASSERT_NEAR(std::fabs(back), std::fabs(value), 0.55 / MSecsPerDay) << std::setprecision(17) << value;
        // The result is negative only if the value rounds to -1 or below: -0.3 comes back as 0.3,
        // while a value within half a millisecond of -1 comes back as -1.
        ASSERT_EQ(back < 0, value < -1 + 0.5 / MSecsPerDay) << std::setprecision(17) << value;
        ASSERT_EQ(text(qDateTimeFromDateTime(back)), text(converted)) << std::setprecision(17) << value;
    }
}

// -1 counts as not set although it also converts to 1899-12-29 00:00; other negative values are
// ordinary dates.
TEST(IsDateSet, OnlyNoDateIsNotSet)
{
    EXPECT_FALSE(IsDateSet(NoDate));
    EXPECT_FALSE(IsDateSet(-1));
    EXPECT_TRUE(IsDateSet(0));
    EXPECT_TRUE(IsDateSet(-1.25));
    EXPECT_TRUE(IsDateSet(-0.5));
    EXPECT_TRUE(IsDateSet(45000.5));
    EXPECT_TRUE(IsDateSet(-2));
}

// later tells whether b is later than a, so the second argument of IsLaterDate is the one asked
// about.
struct LaterCase {
    TDateTime a;
    TDateTime b;
    bool later;
};

class IsLaterDateTells : public ::testing::TestWithParam<LaterCase> { };

TEST_P(IsLaterDateTells, Pair)
{
    const LaterCase& c = GetParam();
    EXPECT_EQ(IsLaterDate(c.a, c.b), c.later) << std::setprecision(17) << c.a << " then " << c.b;
    // The order is strict: if b is later than a, the swapped call must say no. Equal instants give
    // false both ways.
    if (c.later) {
        EXPECT_FALSE(IsLaterDate(c.b, c.a));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, IsLaterDateTells,
    ::testing::Values(LaterCase {45000, 45001, true}, LaterCase {45001, 45000, false}, LaterCase {45000, 45000, false},
        LaterCase {0, 0, false}, LaterCase {NoDate, 0, true}, LaterCase {0, NoDate, false},
        LaterCase {45000.5, 45000.5 + 1 / MSecsPerDay, true},
        // less than half a millisecond apart is the same instant
        LaterCase {45000.5, 45000.5 + 0.2 / MSecsPerDay, false},
        LaterCase {45000.5 + 0.2 / MSecsPerDay, 45000.5, false},
        // before the zero day: -1.5 is 12:00, later than -1.25 at 06:00 of the same day
        LaterCase {-1.25, -1.5, true}, LaterCase {-1.5, -1.25, false}, LaterCase {-2.75, -1.25, true},
        LaterCase {-1.99, -0.01, true}, LaterCase {-0.5, 0.5, false}, LaterCase {0.5, -0.5, false},
        LaterCase {-0.25, 0.5, true}));

} // namespace
} // namespace vz
