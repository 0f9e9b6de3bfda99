#include "common/TestHelpers.h"
#include "run/schedule/CountdownFormat.h"
#include "run/schedule/CountdownView.h"
#include "run/schedule/StartScheduler.h"
#include "support/MainState.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::FakeClock;

QDateTime at(int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second, msec));
}

TEST(FormatCountdown, FormatsHoursMinutesSecondsZeroPadded)
{
    const struct {
        qint32 seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},      {59, "00:00:59"},     {60, "00:01:00"},     {3599, "00:59:59"},
        {3600, "01:00:00"},   {3661, "01:01:01"},   {28800, "08:00:00"},  {82800, "23:00:00"},
        {86399, "23:59:59"},  {100000, "27:46:40"}, {360000, "100:00:00"},
    };
    for (const auto& c : cases) {
        QString text = QStringLiteral("unchanged");
        FormatCountdown(c.seconds, text);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(FormatCountdown, NegativeLeavesTextAsItWas)
{
    for (const qint32 seconds : {-1, -3600, std::numeric_limits<qint32>::min()}) {
        QString text = QStringLiteral("00:12:34");
        FormatCountdown(seconds, text);
        EXPECT_EQ(text, QStringLiteral("00:12:34")) << seconds;
    }
}

TEST(SecondsUntilTime, CountsToTheNextOccurrenceOfHourAndMinute)
{
    const struct {
        QDateTime now;
        QTime target;
        qint64 seconds;
        const char* why;
    } cases[] = {
        {at(16, 59, 30), QTime(17, 0), 30, "half a minute ahead"},
        {at(10, 0, 0), QTime(9, 0), 82800, "earlier today means tomorrow"},
        {at(17, 0, 0), QTime(17, 0), 86400, "the current minute means tomorrow"},
        {at(17, 0, 30), QTime(17, 0), 86370, "inside the chosen minute"},
        {at(16, 59, 0, 500), QTime(17, 0), 59, "milliseconds are truncated"},
        {at(16, 59, 1), QTime(17, 0), 59, "one minute ahead gives less than 60"},
        {at(16, 59, 30), QTime(17, 0, 45, 900), 30, "seconds of the chosen time are ignored"},
        {at(23, 59, 50), QTime(0, 0), 10, "midnight wrap"},
        {at(23, 30, 0), QTime(0, 15), 2700, "after midnight"},
        {at(0, 0, 0), QTime(0, 0), 86400, "at midnight exactly"},
        {at(0, 0, 1), QTime(23, 59), 86339, "late tonight"},
        {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), QTime(0, 0), 1, "year end"},
    };
    for (const auto& c : cases) {
        TMainState state;
        const FakeClock clock(c.now);
        const StartScheduler scheduler(state, clock);
        EXPECT_EQ(scheduler.SecondsUntilTime(c.target), c.seconds) << c.why;
    }
}

TEST(ColorToRgb, SplitsWindowColourValues)
{
    constexpr TColorRgb normal = ColorToRgb(kCountdownColor);
    EXPECT_EQ(normal.red, 0);
    EXPECT_EQ(normal.green, 63);
    EXPECT_EQ(normal.blue, 125);
    constexpr TColorRgb alert = ColorToRgb(kCountdownAlertColor);
    EXPECT_EQ(alert.red, 200);
    EXPECT_EQ(alert.green, 52);
    EXPECT_EQ(alert.blue, 2);
}

class StartSchedulerTest : public ::testing::Test {
protected:
    TMainState state;
    FakeClock clock{at(16, 59, 30)};
    StartScheduler scheduler{state, clock};

    static TStartChoice startZa(int index)
    {
        TStartChoice choice;
        choice.DelayStart = true;
        choice.StartZa = true;
        choice.StartZaIndex = index;
        return choice;
    }

    static TStartChoice startU(QTime time)
    {
        TStartChoice choice;
        choice.DelayStart = true;
        choice.StartZa = false;
        choice.StartU = time;
        return choice;
    }
};

TEST_F(StartSchedulerTest, StartNowArmsNothing)
{
    TStartChoice choice = startZa(0);
    choice.DelayStart = false;
    state.StartDelaySecs = 7;
    EXPECT_FALSE(scheduler.ArmDelayedStart(choice));
    EXPECT_EQ(state.StartDelaySecs, 7);
    EXPECT_FALSE(state.bStartDelay);
    EXPECT_FALSE(scheduler.view().Visible);
}

TEST_F(StartSchedulerTest, StartZaItemsSetTheirDelay)
{
    const struct {
        int index;
        qint32 seconds;
        const char* text;
    } cases[] = {
        {0, 3600, "01:00:00"}, {1, 7200, "02:00:00"}, {2, 18000, "05:00:00"}, {3, 28800, "08:00:00"},
        // Any other index keeps the previous value.
        {4, 123, "00:02:03"}, {-1, 123, "00:02:03"},
    };
    for (const auto& c : cases) {
        TMainState fresh;
        fresh.StartDelaySecs = 123;
        StartScheduler armed(fresh, clock);
        EXPECT_TRUE(armed.ArmDelayedStart(startZa(c.index))) << c.index;
        EXPECT_EQ(fresh.StartDelaySecs, c.seconds) << c.index;
        EXPECT_TRUE(fresh.bStartDelay) << c.index;
        EXPECT_TRUE(armed.view().Visible) << c.index;
        EXPECT_EQ(armed.view().Text, QString::fromUtf8(c.text)) << c.index;
    }
}

TEST_F(StartSchedulerTest, StartUTakesSecondsUntilTheChosenTime)
{
    const struct {
        QDateTime now;
        QTime target;
        qint32 seconds;
        const char* text;
    } cases[] = {
        {at(16, 59, 30), QTime(17, 0), 30, "00:00:30"},
        {at(10, 0, 0), QTime(9, 0), 82800, "23:00:00"},
        {at(23, 59, 50), QTime(0, 0), 10, "00:00:10"},
    };
    for (const auto& c : cases) {
        clock.set(c.now);
        EXPECT_TRUE(scheduler.ArmDelayedStart(startU(c.target)));
        EXPECT_EQ(state.StartDelaySecs, c.seconds);
        EXPECT_EQ(scheduler.view().Text, QString::fromUtf8(c.text));
    }
}

TEST_F(StartSchedulerTest, OneHourCountsDownBySecond)
{
    ASSERT_TRUE(scheduler.ArmDelayedStart(startZa(0)));
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("01:00:00"));
    EXPECT_EQ(scheduler.StartTimerTimer(), TStartTickAction::KeepCounting);
    EXPECT_EQ(state.StartDelaySecs, 3599);
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("00:59:59"));
    EXPECT_EQ(scheduler.view().FontColor, kCountdownColor);
}

TEST_F(StartSchedulerTest, TurnsRedAtFifteenAndStartsTheTickAfterZero)
{
    clock.set(at(16, 59, 40));
    ASSERT_TRUE(scheduler.ArmDelayedStart(startU(QTime(17, 0))));
    ASSERT_EQ(state.StartDelaySecs, 20);
    for (int tick = 1; tick <= 20; ++tick) {
        ASSERT_EQ(scheduler.StartTimerTimer(), TStartTickAction::KeepCounting) << tick;
        EXPECT_EQ(state.StartDelaySecs, 20 - tick);
        EXPECT_EQ(scheduler.view().FontColor, tick < 5 ? kCountdownColor : kCountdownAlertColor) << tick;
    }
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("00:00:00"));
    EXPECT_EQ(scheduler.StartTimerTimer(), TStartTickAction::StartRun);
    EXPECT_EQ(state.StartDelaySecs, 0);
    EXPECT_TRUE(state.bStartDelay);
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("00:00:00"));
}

TEST_F(StartSchedulerTest, ArmingBelowFifteenKeepsTheNormalColour)
{
    clock.set(at(16, 59, 50));
    ASSERT_TRUE(scheduler.ArmDelayedStart(startU(QTime(17, 0))));
    ASSERT_EQ(state.StartDelaySecs, 10);
    EXPECT_EQ(scheduler.StartTimerTimer(), TStartTickAction::KeepCounting);
    EXPECT_EQ(scheduler.view().FontColor, kCountdownColor);
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("00:00:09"));
}

TEST_F(StartSchedulerTest, AlertColourStaysForALaterCountdown)
{
    state.StartDelaySecs = 16;
    scheduler.ShowCountdown(true);
    scheduler.StartTimerTimer();
    ASSERT_EQ(scheduler.view().FontColor, kCountdownAlertColor);

    ASSERT_TRUE(scheduler.ArmDelayedStart(startZa(3)));
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("08:00:00"));
    EXPECT_EQ(scheduler.view().FontColor, kCountdownAlertColor);
}

TEST_F(StartSchedulerTest, ShowCountdownHidesWithoutTouchingTheText)
{
    state.StartDelaySecs = 75;
    scheduler.ShowCountdown(true);
    EXPECT_TRUE(scheduler.view().Visible);
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("00:01:15"));
    state.StartDelaySecs = 0;
    scheduler.ShowCountdown(false);
    EXPECT_FALSE(scheduler.view().Visible);
    EXPECT_EQ(scheduler.view().Text, QStringLiteral("00:01:15"));
}

} // namespace
} // namespace vz
