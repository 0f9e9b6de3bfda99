/*
 * Pins down how the [Unattended] section is read and when an unattended run may start. The first
 * tests feed short texts through parse() and check defaults, accepted values and the wording of
 * refusals. One test goes through a real installation file, where a refusal is kept as text
 * instead of thrown. The rest give decide() fixed local times, including days on which the clock
 * changes, so no result depends on the current time.
 */
#include "config/UnattendedPolicy.h"
#include "config/IniFile.h"
#include "config/InstallSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

// Adds the section header, so a test body holds just key lines. The path is made up; it is there
// to be quoted in refusals.
UnattendedPolicy parse(const QString& body)
{
    return UnattendedPolicy::fromIni(
        TIniFile::fromText(QStringLiteral("[Unattended]\n") + body), QStringLiteral("/etc/x.conf"));
}

// Gives the refusal's text, or an empty string when the body was accepted. An exception of another
// type is not caught and fails the test.
QString refusal(const QString& body)
{
    try {
        parse(body);
    } catch (const UnattendedPolicyError& error) {
        return error.message();
    }
    return {};
}

TEST(UnattendedPolicyTest, NoSectionGivesTheDefaults)
{
    const UnattendedPolicy policy = UnattendedPolicy::fromIni(TIniFile::fromText(QString()), QStringLiteral("x"));
    EXPECT_FALSE(policy.window.has_value());
    EXPECT_EQ(policy.checkIntervalMinutes, 30);
    EXPECT_EQ(policy.runReserveMinutes, 30);
    EXPECT_FALSE(policy.powerOff);
    EXPECT_TRUE(policy.selfUpdate);
    EXPECT_FALSE(policy.pingHosts);
    EXPECT_TRUE(parse(QStringLiteral("Connectivity=ping")).pingHosts);
    // Naming "system" gives the same result as leaving the key out.
    EXPECT_FALSE(parse(QStringLiteral("Connectivity=system")).pingHosts);
}

TEST(UnattendedPolicyTest, GoodValues)
{
    // Window bounds are minutes after midnight, so 22:00-05:00 is 1320 and 300. An end smaller
    // than the start means that the window runs past midnight.
    struct Case {
        const char* body;
        int start; // -1: no window
        int end;
        int interval;
        int reserve;
        bool powerOff;
        bool selfUpdate;
    };
    // The rows cover the edges of what is accepted: blanks around the signs, a one-digit hour, and
    // 1 and 1440 as the ends of the interval's range. An end of 24:00 is stored as minute 0, and
    // an empty Window means no window.
    const Case cases[] = {
        {"Window=22:00-05:00", 22 * 60, 5 * 60, 30, 30, false, true},
        {"Window = 1:30 - 4:45", 90, 4 * 60 + 45, 30, 30, false, true},
        {"Window=08:00-24:00", 8 * 60, 0, 30, 30, false, true},
        {"Window=", -1, 0, 30, 30, false, true},
        {"CheckInterval=1", -1, 0, 1, 30, false, true},
        {"CheckInterval=1440\nRunReserve=0", -1, 0, 1440, 0, false, true},
        {"PowerOff=1\nSelfUpdate=0", -1, 0, 30, 30, true, false},
        {"Window=23:00-00:30\nRunReserve=29", 23 * 60, 30, 30, 29, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const UnattendedPolicy policy = parse(QString::fromUtf8(c.body));
        // The end column has no meaning in rows without a window and is not compared.
        if (c.start < 0) {
            EXPECT_FALSE(policy.window.has_value());
        } else {
            ASSERT_TRUE(policy.window.has_value());
            EXPECT_EQ(policy.window->startMinute(), c.start);
            EXPECT_EQ(policy.window->endMinute(), c.end);
        }
        EXPECT_EQ(policy.checkIntervalMinutes, c.interval);
        EXPECT_EQ(policy.runReserveMinutes, c.reserve);
        EXPECT_EQ(policy.powerOff, c.powerOff);
        EXPECT_EQ(policy.selfUpdate, c.selfUpdate);
    }
}

// A refusal must name the section, the key, the value and the file, so that the user can find the
// line to correct.
TEST(UnattendedPolicyTest, BadValuesNameKeyAndValue)
{
    struct Case {
        const char* body;
        const char* named; // "<key>='<value>'" as the message must carry it
    };
    // Some rows hang on a finer rule. 24:00 is good as an end but not as a start, and 00:00-24:00
    // fails like 22:00-22:00 because both ends fall on the same minute. The reserve must be
    // shorter than the window: 60 minutes in a one-hour window is refused, and 02:00-02:20 is
    // refused over the default 30, a key the body never mentions. Empty numbers and switches are
    // refused, unlike an empty Window, and "System" shows that case matters.
    const Case cases[] = {
        {"Window=22:00", "Window='22:00'"},
        {"Window=22-05", "Window='22-05'"},
        {"Window=25:00-05:00", "Window='25:00-05:00'"},
        {"Window=22:60-05:00", "Window='22:60-05:00'"},
        {"Window=24:00-05:00", "Window='24:00-05:00'"},
        {"Window=22:00-22:00", "Window='22:00-22:00'"},
        {"Window=00:00-24:00", "Window='00:00-24:00'"},
        {"Window=10pm-5am", "Window='10pm-5am'"},
        {"Window=22:00-05:00-07:00", "Window='22:00-05:00-07:00'"},
        {"CheckInterval=0", "CheckInterval='0'"},
        {"CheckInterval=-5", "CheckInterval='-5'"},
        {"CheckInterval=1441", "CheckInterval='1441'"},
        {"CheckInterval=15m", "CheckInterval='15m'"},
        {"CheckInterval=99999999999", "CheckInterval='99999999999'"},
        {"CheckInterval=", "CheckInterval=''"},
        {"RunReserve=abc", "RunReserve='abc'"},
        {"Window=02:00-02:20", "RunReserve='30'"},
        {"Window=02:00-03:00\nRunReserve=60", "RunReserve='60'"},
        {"PowerOff=yes", "PowerOff='yes'"},
        {"PowerOff=2", "PowerOff='2'"},
        {"SelfUpdate=true", "SelfUpdate='true'"},
        {"SelfUpdate=", "SelfUpdate=''"},
        {"Connectivity=icmp", "Connectivity='icmp'"},
        {"Connectivity=System", "Connectivity='System'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const QString message = refusal(QString::fromUtf8(c.body));
        ASSERT_FALSE(message.isEmpty());
        EXPECT_TRUE(message.contains(QStringLiteral("[Unattended] ") + QString::fromUtf8(c.named)))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("'/etc/x.conf'"))) << message.toStdString();
    }
}

// fromFile() does not throw over a bad policy; it keeps the text in unattendedError, which must be
// checked before the policy is used.
TEST(UnattendedPolicyTest, InstallationFileKeepsTheRefusalForTheServiceOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("vazazezaduz.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Unattended]\nWindow=22:00-05:00 ; noću\nPowerOff=maybe\n");
    // Closing flushes the written bytes; without it fromFile() could read an incomplete file.
    file.close();
    // The desktop program still starts; the service reads the refusal.
    const InstallSettings settings = InstallSettings::fromFile(path);
    EXPECT_TRUE(settings.unattendedError.contains(QStringLiteral("PowerOff='maybe'")))
        << settings.unattendedError.toStdString();

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[Unattended]\nWindow=22:00-05:00 ; noću\nSelfUpdate=0\n");
    file.close();
    const InstallSettings good = InstallSettings::fromFile(path);
    EXPECT_TRUE(good.unattendedError.isEmpty());
    ASSERT_TRUE(good.unattended.window.has_value());
    // The comment after the value, with its non-ASCII letter, is cut off before the window is
    // parsed.
    EXPECT_EQ(good.unattended.window->text(), QStringLiteral("22:00-05:00"));
    EXPECT_FALSE(good.unattended.selfUpdate);
}

// A local time in January 2027, well away from any clock change in the tests' zone.
QDateTime at(int day, int hour, int minute)
{
    return QDateTime(QDate(2027, 1, day), QTime(hour, minute));
}

// A start needs the larger of the reserve and the last run's length to fit before the window
// closes. After a three-hour run, 03:00 leaves two hours and is too late, while 01:59 leaves three
// hours and one minute and may start. The opening minute belongs to the window, the closing minute
// does not.
TEST(UnattendedPolicyTest, StartDecisions)
{
    const UnattendedPolicy policy = parse(QStringLiteral("Window=22:00-05:00\nRunReserve=30"));
    using Kind = StartDecision::Kind;
    // An empty date means that the decision must leave the field unset: Start gives no notBefore
    // and OutsideWindow no windowEnd, while TooLate gives both. notBefore is the next opening, on
    // the same evening for a time after midnight.
    struct Case {
        QDateTime now;
        qint64 lastRunSecs;
        Kind kind;
        QDateTime notBefore;
        QDateTime windowEnd;
    };
    const Case cases[] = {
        {at(5, 21, 59), 0, Kind::OutsideWindow, at(5, 22, 0), {}},
        {at(5, 22, 0), 0, Kind::Start, {}, at(6, 5, 0)},
        {at(6, 0, 10), 0, Kind::Start, {}, at(6, 5, 0)},
        {at(6, 4, 30), 0, Kind::Start, {}, at(6, 5, 0)}, // exactly the reserve left
        {at(6, 4, 31), 0, Kind::TooLate, at(6, 22, 0), at(6, 5, 0)},
        {at(6, 3, 0), 3 * 3600, Kind::TooLate, at(6, 22, 0), at(6, 5, 0)}, // the last run took three hours
        {at(6, 1, 59), 3 * 3600, Kind::Start, {}, at(6, 5, 0)},
        {at(6, 5, 0), 0, Kind::OutsideWindow, at(6, 22, 0), {}},
        {at(6, 12, 0), 0, Kind::OutsideWindow, at(6, 22, 0), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        const StartDecision decision = policy.decide(c.now, c.lastRunSecs);
        EXPECT_EQ(decision.kind, c.kind);
        EXPECT_EQ(decision.notBefore, c.notBefore);
        EXPECT_EQ(decision.windowEnd, c.windowEnd);
    }
    // With no window there is no end to run into, so even a last run of 99999 seconds, over 27
    // hours, does not hold the start back.
    const UnattendedPolicy always = parse(QString());
    EXPECT_EQ(always.decide(at(6, 12, 0), 99999).kind, Kind::Start);
}

TEST(UnattendedPolicyTest, WindowOverDaylightSavingChanges)
{
    // Belgrade (the tests' zone) skips 02:00-03:00 on 28 March 2027 and
    // repeats it on 31 October: a window over the change keeps its local ends.
    const UnattendedPolicy policy = parse(QStringLiteral("Window=01:00-04:00\nRunReserve=0"));
    // Built without a zone, so these are local times, and the expected lengths hold only while the
    // process runs in the zone named above.
    const QDateTime spring(QDate(2027, 3, 28), QTime(1, 30));
    const StartDecision decision = policy.decide(spring, 0);
    EXPECT_EQ(decision.kind, StartDecision::Kind::Start);
    EXPECT_EQ(decision.windowEnd, QDateTime(QDate(2027, 3, 28), QTime(4, 0)));
    EXPECT_EQ(spring.secsTo(decision.windowEnd), 90 * 60); // one hour less than the clock shows
    // 01:30 comes before the repeated hour, so the 150 minutes on the clock up to 04:00 last 150 +
    // 60 = 210. The result of endOfCurrent() can be dereferenced here because 01:30 lies inside
    // the window.
    const QDateTime autumn(QDate(2027, 10, 31), QTime(1, 30));
    EXPECT_EQ(autumn.secsTo(*policy.window->endOfCurrent(autumn)), 210 * 60);
}

} // namespace
} // namespace vz
