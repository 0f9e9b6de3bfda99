/*
 * Checks how RegionalSettings reads and writes dates in the order and style of a locale, using
 * named locales instead of the machine's own. Tables cover accepted text, the century given to
 * two-digit years, and refused text. Round trips then require that whatever is formatted parses
 * back to the same value, for a few locales in detail and for all that Qt lists. The last test
 * passes a time zone to the parser and looks at clock changes.
 */
#include "support/RegionalSettings.h"

#include "common/QStringPrinter.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

namespace vz {
namespace {

// Passed to the parser as the current year, so that 45 keeps meaning 2045 and 46 keeps meaning
// 1946 whenever the tests run.
constexpr int ThisYear = 2026;

// Built the way the program builds them from the system locale.
RegionalSettings settingsOf(const char* locale)
{
    // The view compares characters; == on two char pointers would compare addresses.
    return RegionalSettings::fromLocale(
        QByteArrayView(locale) == "C" ? QLocale::c() : QLocale(QString::fromLatin1(locale)));
}

QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Only wall-clock fields are shown, no zone. An optional that holds an invalid QDateTime gives
// empty text, not "none", so it cannot pass for a refusal.
std::string shown(const std::optional<QDateTime>& value)
{
    return value ? value->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() : "none";
}

const char* const Locales[] = {"sr_RS", "sr_Latn_RS", "en_US", "de_DE", "C"};

TEST(RegionalSettings, ReadsTheRegionalOrderWithTwoOrFourDigitYears)
{
    // The same digits depend on the locale: 3/12 is 12 March in en_US, 12.3. is 12 March in the
    // others. The dot after a Serbian year is optional, but a blank must separate date and time.
    // Seconds may be left out. With AM or PM, 12 AM is hour 0 and 12:30 PM stays 12:30, while 13
    // PM is refused; without a marker the hour is read on the 24-hour clock.
    const struct {
        const char* locale;
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"sr_RS", "12.3.26.", local(2026, 3, 12)},
        {"sr_RS", "12.3.26", local(2026, 3, 12)},
        {"sr_RS", "12.3.2026.", local(2026, 3, 12)},
        {"sr_RS", "12.03.2026. 10:15:00", local(2026, 3, 12, 10, 15)},
        {"sr_RS", "12.3.2026 10:15:00", local(2026, 3, 12, 10, 15)},
        {"sr_RS", " 12.3.2026 10:15 ", local(2026, 3, 12, 10, 15)},
        {"sr_RS", "1.1.45", local(2045, 1, 1)},
        {"sr_RS", "31.12.46", local(1946, 12, 31)},
        {"sr_RS", "31.12.99 23:59:59", local(1999, 12, 31, 23, 59, 59)},
        {"sr_RS", "12.3.2026.10:15", std::nullopt},
        {"sr_Latn_RS", "12.3.26. 9:05", local(2026, 3, 12, 9, 5)},
        {"sr_Latn_RS", "12.3.2026 10:15:00", local(2026, 3, 12, 10, 15)},
        {"en_US", "3/12/26", local(2026, 3, 12)},
        {"en_US", "3/12/2026 10:15:00 AM", local(2026, 3, 12, 10, 15)},
        {"en_US", "3/12/2026 10:15:00 pm", local(2026, 3, 12, 22, 15)},
        {"en_US", "3/12/2026 12:00:00 AM", local(2026, 3, 12, 0, 0)},
        {"en_US", "3/12/2026 12:30 PM", local(2026, 3, 12, 12, 30)},
        {"en_US", "3/12/2026 22:15", local(2026, 3, 12, 22, 15)},
        {"en_US", "12/3/2026", local(2026, 12, 3)},
        // Day before month with other separators: refused rather than read as another day.
        {"en_US", "12.3.2026 10:15:00", std::nullopt},
        {"en_US", "3/12/2026 13:00:00 PM", std::nullopt},
        {"en_US", "2/30/2026", std::nullopt},
        {"de_DE", "12.03.26", local(2026, 3, 12)},
        {"de_DE", "12.3.2026 10:15:00", local(2026, 3, 12, 10, 15)},
        {"de_DE", "12.03.2026 10:15", local(2026, 3, 12, 10, 15)},
        // The update description file's example in the README.
        {"C", "12.3.2026 10:15:00", local(2026, 3, 12, 10, 15)},
        {"C", "12.3.26", local(2026, 3, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " '" + c.text + "'");
        EXPECT_EQ(shown(settingsOf(c.locale).parseDateTime(QString::fromUtf8(c.text), ThisYear)), shown(c.expected));
    }
}

TEST(RegionalSettings, TwoDigitYearsFallWithinEightyYearsBeforeAndNineteenAfterTheCurrentYear)
{
    // The window is a hundred years long and moves with the current year. For 2026 it runs from
    // 1946 to 2045: 46 would be 2046, twenty years ahead, so it becomes 1946. For 2070 it runs
    // from 1990 to 2089, so 89 is 2089 and 90 is 1990.
    const struct {
        int currentYear;
        const char* text;
        int year;
    } cases[] = {
        {2026, "1.1.45", 2045},
        {2026, "1.1.46", 1946},
        {2026, "1.1.00", 2000},
        {2070, "1.1.89", 2089},
        {2070, "1.1.90", 1990},
        {2070, "1.1.45", 2045},
    };
    const RegionalSettings serbian = settingsOf("sr_Latn_RS");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.currentYear) + " '" + c.text + "'");
        EXPECT_EQ(shown(serbian.parseDateTime(QString::fromLatin1(c.text), c.currentYear)), shown(local(c.year, 1, 1)));
    }
}

TEST(RegionalSettings, RefusesWhatIsNoDate)
{
    // Each text must fail under every locale in Locales, whichever order that locale uses. Years
    // have two or four digits, so 202 and 20261 are refused; digits of other scripts do not count
    // as digits; and runs of 100000 digits must end in a refusal too, not in an overflowed number.
    const QString garbage[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("abc"),
        QStringLiteral("12.3"),
        QStringLiteral("12.3."),
        QStringLiteral("12.3.202"),
        QStringLiteral("12.3.20261"),
        QStringLiteral("12.3.2026 25:00"),
        QStringLiteral("12.3.2026 10:60"),
        QStringLiteral("12.3.2026 10:15:60"),
        QStringLiteral("31.2.2026"),
        QStringLiteral("12.13.2026"),
        QStringLiteral("0.3.2026"),
        QStringLiteral("12.3.0000"),
        QStringLiteral("12.3.2026 10"),
        QStringLiteral("12.3.2026 10:"),
        QStringLiteral("12.3.2026 10:15:00 xyz"),
        QStringLiteral("12.3.2026 10:15:00:00"),
        QStringLiteral("12..3.2026"),
        QStringLiteral("123.3.2026"),
        QStringLiteral("-1.3.2026"),
        QStringLiteral("12.3.2026 -10:15"),
        QString::fromUtf8("١٢.٣.٢٠٢٦"),
        QString(100000, QLatin1Char('9')),
        QStringLiteral("12.3.") + QString(100000, QLatin1Char('1')),
    };
    for (const char* locale : Locales) {
        const RegionalSettings settings = settingsOf(locale);
        for (const QString& text : garbage) {
            // Cut to 40 characters so that the very long inputs do not flood the output.
            SCOPED_TRACE(std::string(locale) + " '" + text.left(40).toStdString() + "'");
            EXPECT_EQ(shown(settings.parseDateTime(text, ThisYear)), "none");
        }
    }
}

TEST(RegionalSettings, WritesFourDigitYearsAndReadsBackWhatItWrote)
{
    const struct {
        const char* locale;
        const char* written; // 12 March 2026, 10:15:00
    } formats[] = {
        {"sr_RS", "12.3.2026. 10:15:00"},
        {"sr_Latn_RS", "12.3.2026. 10:15:00"},
        {"en_US", "3/12/2026 10:15:00 AM"},
        {"de_DE", "12.03.2026 10:15:00"},
        {"C", "12.3.2026 10:15:00"},
    };
    // Several years lie outside the two-digit window for 2026 and survive only because four digits
    // are written: 1905 shortened to 05 would be read as 2005, and 1926 as 2026. The times include
    // half past midnight and 22:05:09, which need the right AM or PM in en_US.
    const QDateTime values[] = {
        local(2026, 3, 12, 10, 15),
        local(2026, 3, 12, 22, 5, 9),
        local(1999, 12, 31, 23, 59, 59),
        local(1905, 6, 1, 12, 0, 0),
        local(2070, 1, 1),
        local(2100, 2, 28, 0, 0, 1),
        local(1926, 3, 12, 0, 30),
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.locale);
        const RegionalSettings settings = settingsOf(f.locale);
        EXPECT_EQ(settings.formatDateTime(local(2026, 3, 12, 10, 15)), QString::fromUtf8(f.written));
        for (const QDateTime& value : values) {
            const QString text = settings.formatDateTime(value);
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(text.contains(QString::number(value.date().year())));
            EXPECT_EQ(shown(settings.parseDateTime(text, ThisYear)), shown(value));
            const QString date = settings.formatDate(value.date());
            // A date without a time means the start of that day. startOfDay gives the first moment
            // that exists, which is not 00:00 in a zone whose clocks skip midnight on that date.
            EXPECT_EQ(shown(settings.parseDateTime(date, ThisYear)), shown(value.date().startOfDay()));
        }
    }
}

TEST(RegionalSettings, EveryLocaleReadsBackWhatItWrites)
{
    // An evening time and one just after midnight cover both halves of a 12-hour clock, and 1905
    // again requires a four-digit year.
    const QDateTime values[] = {local(2026, 3, 12, 22, 5, 9), local(1905, 6, 1, 0, 0, 1)};
    const QList<QLocale> locales
        = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // With an empty list the loop below would pass without checking anything.
    ASSERT_GT(locales.size(), 100);
    for (const QLocale& locale : locales) {
        const RegionalSettings settings = RegionalSettings::fromLocale(locale);
        for (const QDateTime& value : values) {
            const QString text = settings.formatDateTime(value);
            ASSERT_EQ(shown(settings.parseDateTime(text, ThisYear)), shown(value))
                << locale.name().toStdString() << " '" << text.toStdString() << "' from "
                << settings.shortDateFormat.toStdString() << " " << settings.longTimeFormat.toStdString();
        }
    }
}

// In Belgrade the clocks go from 02:00 to 03:00 on 29 March 2026 and the offset from one hour to
// two. 02:30 does not exist that night and moves on by the length of the gap to 03:30; 01:59:59 is
// the last second at the old offset. On 25 October 02:30 happens twice, so its offset is left
// unchecked.
TEST(RegionalSettings, LocalTimeInTheSpringGapMovesForward)
{
    const QTimeZone belgrade("Europe/Belgrade");
    // Stops here when the system has no data for this zone, before the cases fail for that reason.
    ASSERT_TRUE(belgrade.isValid());
    const struct {
        const char* text;
        const char* expected; // wall-clock time in Belgrade
        int offsetHours; // 0: autumn's doubled hour may be either
    } cases[] = {
        {"29.3.2026 02:30", "2026-03-29 03:30:00", 2},
        {"29.3.2026 02:00:00", "2026-03-29 03:00:00", 2},
        {"29.3.2026 02:59:59", "2026-03-29 03:59:59", 2},
        {"29.3.2026 01:59:59", "2026-03-29 01:59:59", 1},
        {"29.3.2026 03:00", "2026-03-29 03:00:00", 2},
        {"25.10.2026 02:30", "2026-10-25 02:30:00", 0},
    };
    const RegionalSettings serbian = settingsOf("sr_Latn_RS");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The zone is given explicitly, so the outcome does not depend on where the test runs.
        const std::optional<QDateTime> read = serbian.parseDateTime(QString::fromLatin1(c.text), ThisYear, belgrade);
        ASSERT_TRUE(read && read->isValid());
        EXPECT_EQ(read->timeZone(), belgrade);
        EXPECT_EQ(shown(read), c.expected);
        if (c.offsetHours != 0) {
            EXPECT_EQ(read->offsetFromUtc(), c.offsetHours * 3600);
        }
    }
}

} // namespace
} // namespace vz
