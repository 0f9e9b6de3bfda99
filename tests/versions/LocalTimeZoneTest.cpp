/*
 * Checks that readLocalTimeZoneOnce points TZ at the system's zone file when TZ is unset, keeps a
 * TZ that is already set, and changes no local time in either case. Each test holds a SavedTz
 * while it alters the environment, which the whole process shares, and compares localTimes from
 * before and after the call.
 */
#include "platform/Clock.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vz {
namespace {

// Puts TZ back as the test found it.
class SavedTz {
public:
    SavedTz()
    {
        if (const char* value = std::getenv("TZ"))
            m_value = value;
    }
    ~SavedTz()
    {
        if (m_value)
            ::setenv("TZ", m_value->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    SavedTz(const SavedTz&) = delete;
    SavedTz& operator=(const SavedTz&) = delete;

private:
    // Empty means that TZ was not set at all; it is then removed again, since an empty TZ is not
    // the same as none.
    std::optional<std::string> m_value;
};

// Offsets from UTC of instants in winter and summer, and the zone's name.
QString localTimes()
{
    QString text = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // Both seasons are needed: a zone without daylight saving could match the right one for half
    // the year.
    for (const qint64 seconds : {1357041600LL, 1372680000LL, 1704067200LL, 1719792000LL})
        text += QLatin1Char(' ') + QString::number(QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc());
    return text;
}

TEST(LocalTimeZone, WithoutTzTheSystemZoneIsNamedOnceAndGivesTheSameTimes)
{
    const SavedTz saved;
    ::unsetenv("TZ");
    ::tzset();
    const QString system = localTimes();

    readLocalTimeZoneOnce();

    ASSERT_NE(std::getenv("TZ"), nullptr);
    EXPECT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    EXPECT_EQ(localTimes(), system);
}

TEST(LocalTimeZone, TzAlreadySetIsKept)
{
    const SavedTz saved;
    for (const char* zone : {"Europe/Belgrade", "UTC", "America/New_York"}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        const QString before = localTimes();

        readLocalTimeZoneOnce();

        EXPECT_STREQ(std::getenv("TZ"), zone);
        EXPECT_EQ(localTimes(), before) << zone;
    }
}

} // namespace
} // namespace vz
