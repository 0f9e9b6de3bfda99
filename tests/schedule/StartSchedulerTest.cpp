/*
 * Checks the delayed start from the chosen option to the tick that begins the run, on a fake clock
 * and without waiting. A TStartChoice goes into armDelayedStart(), which sets the delay in the
 * shared WindowState and shows it in the scheduler's view. After that each StartTimerTimer() call
 * takes one second off and updates the view, until a call made at zero returns StartRun. The
 * formatting, the seconds until a time of day and the colour split are also tested on their own,
 * and one table covers the changes to and from summer time.
 */
#include "run/schedule/StartScheduler.h"
#include "common/TestHelpers.h"
#include "discovery/WindowState.h"
#include "run/schedule/CountdownFormat.h"
#include "run/schedule/CountdownView.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::FakeClock;

// A moment on one fixed day in the process's local time, so rows built with it differ only in
// their time of day.
QDateTime at(int hour, int minute, int second, int msec = 0)
{
    return QDateTime(QDate(2026, 3, 10), QTime(hour, minute, second, msec));
}

// Hours are neither wrapped at 24 nor cut to two digits: 100000 s is 27 h (97200) plus 46 min
// (2760) plus 40 s, and 360000 s gives three digits.
TEST(FormatCountdown, FormatsHoursMinutesSecondsZeroPadded)
{
    const struct {
        qint32 seconds;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {59, "00:00:59"},
        {60, "00:01:00"},
        {3599, "00:59:59"},
        {3600, "01:00:00"},
        {3661, "01:01:01"},
        {28800, "08:00:00"},
        {82800, "23:00:00"},
        {86399, "23:59:59"},
        {100000, "27:46:40"},
        {360000, "100:00:00"},
    };
    for (const auto& c : cases) {
        // Starts with text that is no valid countdown, so a call that writes nothing fails in
        // every row, including the one for 0.
        QString text = QStringLiteral("unchanged");
        FormatCountdown(c.seconds, text);
        EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(FormatCountdown, NegativeLeavesTextAsItWas)
{
    // A negative value must leave the caller's text alone. The smallest qint32 is included because
    // negating it would overflow.
    for (const qint32 seconds : {-1, -3600, std::numeric_limits<qint32>::min()}) {
        QString text = QStringLiteral("00:12:34");
        FormatCountdown(seconds, text);
        EXPECT_EQ(text, QStringLiteral("00:12:34")) << seconds;
    }
}

// The target is the next start of the chosen minute that lies strictly after now, so the result is
// not 0 when the clock shows exactly that time: 17:00:00 to 17:00 gives 86400. Half a minute later
// it is 86400 - 30 = 86370.
TEST(SecondsUntilTime, CountsToTheNextOccurrenceOfHourAndMinute)
{
    const struct {
        QDateTime now;
        // Only hour and minute count: 17:00:45.900 is treated as 17:00:00.
        QTime target;
        // Whole seconds, with the remainder cut off: 16:59:00.500 to 17:00 is 59.5 s and gives 59.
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
        WindowState state;
        const FakeClock clock(c.now);
        const StartScheduler scheduler(state, clock);
        EXPECT_EQ(scheduler.SecondsUntilTime(c.target), c.seconds) << c.why;
    }
}

// A moment as the clock in Belgrade showed it, with that clock's offset from
// UTC in hours (1 in winter, 2 in summer): the offset tells the two
// readings of the hour the clock repeats in autumn apart.
struct BelgradeReading {
    QDate date;
    QTime time;
    int offsetHours;

    // Built with a fixed offset instead of the Belgrade zone, so each reading names exactly one
    // instant. On 25.10. 02:30 +2 is 00:30 UTC, while 02:30 +1 is 01:30 UTC.
    QDateTime moment() const { return QDateTime(date, time, QTimeZone(offsetHours * 3600)); }
    // Comparing QDateTime values compares instants and ignores the zone. This text compares what
    // the clock shows, and the offset in it keeps the repeated hour unambiguous.
    std::string text() const
    {
        return QStringLiteral("%1 %2 +%3")
            .arg(date.toString(QStringLiteral("d.M.yyyy")), time.toString(QStringLiteral("HH:mm:ss")))
            .arg(offsetHours)
            .toStdString();
    }
};

// Dividing to whole hours is enough here, as the clocks passed in are at +1 or +2.
std::string readingText(const QDateTime& clock)
{
    return BelgradeReading {clock.date(), clock.time(), clock.offsetFromUtc() / 3600}.text();
}

// A start at a time of day. startZaIndex keeps its default, since startZa is false and the index
// does not apply.
TStartChoice startAt(QTime time)
{
    TStartChoice choice;
    choice.delayStart = true;
    choice.startZa = false;
    choice.startU = time;
    return choice;
}

// A countdown chosen by list index: 0 is one hour, 1 two hours, 2 five hours.
TStartChoice startIn(int index)
{
    TStartChoice choice;
    choice.delayStart = true;
    choice.startZa = true;
    choice.startZaIndex = index;
    return choice;
}

// Across the changes of 2026 (29.3. 02:00 CET -> 03:00 CEST, 25.10. 03:00
// CEST -> 02:00 CET) a start waits the real seconds until the clock first
// shows the chosen time; a time the clock jumps over is reached at the jump.
// A countdown counts real seconds, whatever the clock shows meanwhile.
// Checked on a clock with the zone of its own (the process in UTC) and on the
// local time of a process in that zone.
TEST(StartAcrossDaylightSaving, StartsAfterTheRealSecondsUntilTheChosenTime)
{
    const QDate spring(2026, 3, 29);
    const QDate autumn(2026, 10, 25);
    // Each row gives the expected wait twice, as seconds and as the reading at the end, so a
    // mistake in one does not hide in the other. A skipped time has no reading of its own: on
    // 29.3. a start at 02:30 is expected at 03:00 +2, 30 s after 01:59:30 +1.
    const struct {
        const char* why;
        BelgradeReading now;
        TStartChoice choice;
        // Real seconds, found by taking both readings to UTC. Spring, 01:59:30 +1 to 01:00 +2 the
        // next day: 00:59:30 to 23:00:00 UTC, 22 h 30 s, so 79230. Autumn, 02:59:30 +2 to 02:30
        // +1: 00:59:30 to 01:30:00 UTC, 30 min 30 s, so 1830.
        qint32 seconds;
        BelgradeReading startsAt;
    } cases[] = {
        {"spring: the first minute after the jump", {spring, QTime(1, 59, 30), 1}, startAt(QTime(3, 0)), 30,
            {spring, QTime(3, 0), 2}},
        {"spring: an hour after the jump", {spring, QTime(1, 59, 30), 1}, startAt(QTime(4, 0)), 3630,
            {spring, QTime(4, 0), 2}},
        {"spring: a skipped time is reached at the jump", {spring, QTime(1, 59, 30), 1}, startAt(QTime(2, 30)), 30,
            {spring, QTime(3, 0), 2}},
        {"spring: passed, tomorrow in summer time", {spring, QTime(1, 59, 30), 1}, startAt(QTime(1, 0)), 79230,
            {spring.addDays(1), QTime(1, 0), 2}},
        {"spring: passed by the jump, tomorrow", {spring, QTime(3, 45), 2}, startAt(QTime(2, 30)), 81900,
            {spring.addDays(1), QTime(2, 30), 2}},
        {"spring: tomorrow's time is skipped", {spring.addDays(-1), QTime(2, 30), 1}, startAt(QTime(2, 30)), 84600,
            {spring, QTime(3, 0), 2}},
        {"spring: overnight, an hour shorter", {spring.addDays(-1), QTime(22, 0), 1}, startAt(QTime(6, 0)), 25200,
            {spring, QTime(6, 0), 2}},
        {"spring: countdown of 1 hour", {spring, QTime(1, 59, 30), 1}, startIn(0), 3600, {spring, QTime(3, 59, 30), 2}},
        {"spring: countdown of 2 hours", {spring, QTime(1, 30), 1}, startIn(1), 7200, {spring, QTime(4, 30), 2}},
        {"autumn: after the clock goes back", {autumn, QTime(2, 59, 30), 2}, startAt(QTime(3, 0)), 3630,
            {autumn, QTime(3, 0), 1}},
        {"autumn: a time the clock shows again", {autumn, QTime(2, 59, 30), 2}, startAt(QTime(2, 30)), 1830,
            {autumn, QTime(2, 30), 1}},
        {"autumn: the moment of the change", {autumn, QTime(2, 59, 30), 2}, startAt(QTime(2, 0)), 30,
            {autumn, QTime(2, 0), 1}},
        {"autumn: the first of the two readings", {autumn, QTime(2, 10), 2}, startAt(QTime(2, 30)), 1200,
            {autumn, QTime(2, 30), 2}},
        {"autumn: both readings passed, tomorrow", {autumn, QTime(2, 10), 1}, startAt(QTime(2, 5)), 86100,
            {autumn.addDays(1), QTime(2, 5), 1}},
        {"autumn: passed, tomorrow in winter time", {autumn, QTime(2, 59, 30), 2}, startAt(QTime(1, 30)), 84630,
            {autumn.addDays(1), QTime(1, 30), 1}},
        {"autumn: the same minute, tomorrow's first reading", {autumn.addDays(-1), QTime(2, 30), 2},
            startAt(QTime(2, 30)), 86400, {autumn, QTime(2, 30), 2}},
        {"autumn: overnight, an hour longer", {autumn.addDays(-1), QTime(22, 0), 2}, startAt(QTime(6, 0)), 32400,
            {autumn, QTime(6, 0), 1}},
        {"autumn: countdown of 1 hour", {autumn, QTime(2, 59, 30), 2}, startIn(0), 3600, {autumn, QTime(2, 59, 30), 1}},
        {"autumn: countdown of 5 hours", {autumn, QTime(2, 30), 2}, startIn(2), 18000, {autumn, QTime(6, 30), 1}},
    };

    const QTimeZone belgrade(QByteArrayLiteral("Europe/Belgrade"));
    // The zone comes from the time zone data Qt finds at run time. Without it no row could be
    // checked, so the test stops here.
    ASSERT_TRUE(belgrade.isValid());
    // With the process in UTC, the first kind fails if the calculation uses the process's local
    // time instead of the zone carried by the clock's value. The second covers a plain local time.
    const struct {
        const char* name;
        QByteArray processZone;
        std::function<QDateTime(const QDateTime&)> onClock;
    } clocks[] = {
        {"clock in its own zone", QByteArrayLiteral("UTC"),
            [&belgrade](const QDateTime& moment) { return moment.toTimeZone(belgrade); }},
        {"local time", QByteArrayLiteral("Europe/Belgrade"),
            [](const QDateTime& moment) { return moment.toLocalTime(); }},
    };
    for (const auto& kind : clocks) {
        SCOPED_TRACE(kind.name);
        // Has to be set before any row calls toLocalTime(), and has to live until the rows of this
        // kind are done.
        const test::ScopedTimeZone processZone(kind.processZone);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.why);
            WindowState state;
            FakeClock clock(kind.onClock(c.now.moment()));
            // Checks the setup first: if the conversion gave another reading, for instance the
            // wrong one of the two 02:30s, the seconds compared below would mean nothing.
            ASSERT_EQ(readingText(clock.now()), c.now.text()) << "the clock shows the row's reading";
            StartScheduler scheduler(state, clock);

            ASSERT_TRUE(scheduler.armDelayedStart(c.choice));
            EXPECT_EQ(state.StartDelaySecs, c.seconds);
            // addSecs() moves by elapsed time, so adding 3600 to 02:59:30 +2 in autumn shows
            // 02:59:30 again, now at +1.
            EXPECT_EQ(readingText(clock.now().addSecs(state.StartDelaySecs)), c.startsAt.text());

            // Only the countdown rows are ticked through to the end, up to 18000 ticks for five
            // hours.
            if (c.choice.startZa) {
                // One tick a second: the countdown ends when the clock shows the reading.
                while (scheduler.StartTimerTimer() == TStartTickAction::KeepCounting) {
                    // The clock moves once for each tick that keeps counting, so it stays in step
                    // with StartDelaySecs. For one hour that is 3600 steps; the next call returns
                    // StartRun and leaves the clock where it is.
                    clock.advanceSeconds(1);
                    // True for a single pass, since the call after it ends the loop.
                    if (state.StartDelaySecs == 0) {
                        EXPECT_EQ(readingText(clock.now()), c.startsAt.text());
                        EXPECT_EQ(scheduler.view().text, QStringLiteral("00:00:00"));
                    }
                }
                // Compares instants and not readings, so it also fails if the loop ran a different
                // number of seconds than the row's countdown.
                EXPECT_EQ(clock.now(), c.startsAt.moment());
            }
        }
    }
}

TEST(colorToRgb, SplitsWindowColourValues)
{
    // constexpr makes the compiler evaluate the call, so the test no longer builds if colorToRgb()
    // stops being usable at compile time. The three expected parts differ from each other, so
    // swapped channels are noticed.
    constexpr TColorRgb normal = colorToRgb(CountdownColor);
    EXPECT_EQ(normal.red, 0);
    EXPECT_EQ(normal.green, 63);
    EXPECT_EQ(normal.blue, 125);
    constexpr TColorRgb alert = colorToRgb(CountdownAlertColor);
    EXPECT_EQ(alert.red, 200);
    EXPECT_EQ(alert.green, 52);
    EXPECT_EQ(alert.blue, 2);
}

// One scheduler over a state the tests can read and change directly. Its clock stands at 16:59:30
// until a test sets another time.
class StartSchedulerTest : public ::testing::Test {
protected:
    WindowState state;
    FakeClock clock {at(16, 59, 30)};
    // Must stay below state and clock: members are initialised in the order of declaration, and
    // the scheduler is built from both.
    StartScheduler scheduler {state, clock};

    // The index is passed on unchecked, so tests can also hand the scheduler values outside the
    // list.
    static TStartChoice startZa(int index)
    {
        TStartChoice choice;
        choice.delayStart = true;
        choice.startZa = true;
        choice.startZaIndex = index;
        return choice;
    }

    static TStartChoice startU(QTime time)
    {
        TStartChoice choice;
        choice.delayStart = true;
        choice.startZa = false;
        choice.startU = time;
        return choice;
    }
};

TEST_F(StartSchedulerTest, StartNowArmsNothing)
{
    TStartChoice choice = startZa(0);
    // Everything else describes a valid one hour delay, so delayStart alone has to prevent the
    // arming.
    choice.delayStart = false;
    // A marker that is neither 0 nor 3600: any write to the delay would show.
    state.StartDelaySecs = 7;
    EXPECT_FALSE(scheduler.armDelayedStart(choice));
    EXPECT_EQ(state.StartDelaySecs, 7);
    EXPECT_FALSE(state.bStartDelay);
    EXPECT_FALSE(scheduler.view().visible);
}

// An index outside 0 to 3 still arms and shows the countdown, but runs on the delay that was there
// before: 123 s, shown as 00:02:03.
TEST_F(StartSchedulerTest, StartZaItemsSetTheirDelay)
{
    const struct {
        int index;
        qint32 seconds;
        const char* text;
    } cases[] = {
        {0, 3600, "01:00:00"},
        {1, 7200, "02:00:00"},
        {2, 18000, "05:00:00"},
        {3, 28800, "08:00:00"},
        // Any other index keeps the previous value.
        {4, 123, "00:02:03"},
        {-1, 123, "00:02:03"},
    };
    for (const auto& c : cases) {
        // A new state for each row puts the 123 back. With a shared one, the rows that keep the
        // old value would find the 28800 of the row before them.
        WindowState fresh;
        fresh.StartDelaySecs = 123;
        StartScheduler armed(fresh, clock);
        EXPECT_TRUE(armed.armDelayedStart(startZa(c.index))) << c.index;
        EXPECT_EQ(fresh.StartDelaySecs, c.seconds) << c.index;
        EXPECT_TRUE(fresh.bStartDelay) << c.index;
        EXPECT_TRUE(armed.view().visible) << c.index;
        EXPECT_EQ(armed.view().text, QString::fromUtf8(c.text)) << c.index;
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
        // Has to come before arming, which works out the seconds from the clock at that moment.
        // The scheduler is armed again in each row, so a new delay also has to replace the one
        // already set.
        clock.set(c.now);
        EXPECT_TRUE(scheduler.armDelayedStart(startU(c.target)));
        EXPECT_EQ(state.StartDelaySecs, c.seconds);
        EXPECT_EQ(scheduler.view().text, QString::fromUtf8(c.text));
    }
}

TEST_F(StartSchedulerTest, OneHourCountsDownBySecond)
{
    ASSERT_TRUE(scheduler.armDelayedStart(startZa(0)));
    EXPECT_EQ(scheduler.view().text, QStringLiteral("01:00:00"));
    // The first tick already takes a second off: the full hour is shown by arming, not by a tick.
    EXPECT_EQ(scheduler.StartTimerTimer(), TStartTickAction::KeepCounting);
    EXPECT_EQ(state.StartDelaySecs, 3599);
    EXPECT_EQ(scheduler.view().text, QStringLiteral("00:59:59"));
    EXPECT_EQ(scheduler.view().fontColor, CountdownColor);
}

TEST_F(StartSchedulerTest, TurnsRedAtFifteenAndStartsTheTickAfterZero)
{
    clock.set(at(16, 59, 40));
    ASSERT_TRUE(scheduler.armDelayedStart(startU(QTime(17, 0))));
    ASSERT_EQ(state.StartDelaySecs, 20);
    // Tick 5 leaves 20 - 5 = 15 seconds, the first value shown in the alert colour. Tick 20 leaves
    // 0 and still returns KeepCounting, so 00:00:00 stays visible for one interval.
    for (int tick = 1; tick <= 20; ++tick) {
        ASSERT_EQ(scheduler.StartTimerTimer(), TStartTickAction::KeepCounting) << tick;
        EXPECT_EQ(state.StartDelaySecs, 20 - tick);
        EXPECT_EQ(scheduler.view().fontColor, tick < 5 ? CountdownColor : CountdownAlertColor) << tick;
    }
    EXPECT_EQ(scheduler.view().text, QStringLiteral("00:00:00"));
    // The 21st call starts the run. It finds 0 and leaves it there instead of going to -1, and it
    // does not clear bStartDelay.
    EXPECT_EQ(scheduler.StartTimerTimer(), TStartTickAction::StartRun);
    EXPECT_EQ(state.StartDelaySecs, 0);
    EXPECT_TRUE(state.bStartDelay);
    EXPECT_EQ(scheduler.view().text, QStringLiteral("00:00:00"));
}

TEST_F(StartSchedulerTest, ArmingBelowFifteenKeepsTheNormalColour)
{
    // Ten seconds before the target, so this countdown begins below 15 and never passes through
    // it. The tick to 9 keeps the normal colour, which shows that the change depends on reaching
    // 15, not on being under it.
    clock.set(at(16, 59, 50));
    ASSERT_TRUE(scheduler.armDelayedStart(startU(QTime(17, 0))));
    ASSERT_EQ(state.StartDelaySecs, 10);
    EXPECT_EQ(scheduler.StartTimerTimer(), TStartTickAction::KeepCounting);
    EXPECT_EQ(scheduler.view().fontColor, CountdownColor);
    EXPECT_EQ(scheduler.view().text, QStringLiteral("00:00:09"));
}

TEST_F(StartSchedulerTest, AlertColourStaysForALaterCountdown)
{
    // Sets the delay directly, one tick above the change, and uses ShowCountdown() in place of
    // arming. The single tick below then reaches 15.
    state.StartDelaySecs = 16;
    scheduler.ShowCountdown(true);
    scheduler.StartTimerTimer();
    ASSERT_EQ(scheduler.view().fontColor, CountdownAlertColor);

    // Arming rewrites the text but does not reset the colour, so the alert colour carries over to
    // a countdown of eight hours.
    ASSERT_TRUE(scheduler.armDelayedStart(startZa(3)));
    EXPECT_EQ(scheduler.view().text, QStringLiteral("08:00:00"));
    EXPECT_EQ(scheduler.view().fontColor, CountdownAlertColor);
}

TEST_F(StartSchedulerTest, ShowCountdownHidesWithoutTouchingTheText)
{
    state.StartDelaySecs = 75;
    scheduler.ShowCountdown(true);
    EXPECT_TRUE(scheduler.view().visible);
    EXPECT_EQ(scheduler.view().text, QStringLiteral("00:01:15"));
    // Changed before hiding so that a rewritten text would show up as 00:00:00. The expected text
    // is still that of 75 seconds, 00:01:15.
    state.StartDelaySecs = 0;
    scheduler.ShowCountdown(false);
    EXPECT_FALSE(scheduler.view().visible);
    EXPECT_EQ(scheduler.view().text, QStringLiteral("00:01:15"));
}

} // namespace
} // namespace vz
