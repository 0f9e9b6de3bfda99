/*
 * Gives temporary files exact modification times and reads them back through GetFileDate and
 * lastWriteTimeUtc, expecting UTC values cut to whole milliseconds. The fixture puts the whole
 * process two hours ahead of UTC, so a mix-up of local and UTC time shows as a shifted result, and
 * restores the old zone afterwards. Further tests cover folders, missing paths, symbolic links and
 * a file whose time changes between two reads.
 */
#include "common/TestHelpers.h"
#include "platform/fileinfo/FileInfo.h"
#include "support/FileVersion.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace vz {
namespace {

// Two hours ahead of UTC ("Etc/GMT-2" counts the POSIX way), with no daylight saving.
class FileDate : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied into a string before setenv runs, since the pointer from getenv may
        // not survive a change of the variable. An unset TZ is kept apart from an empty one.
        const char* zone = std::getenv("TZ");
        m_oldZone = zone ? std::optional<std::string>(zone) : std::nullopt;
        ::setenv("TZ", "Etc/GMT-2", 1);
        ::tzset();
        // Comes after the zone was saved: TearDown runs even when this fails, and it needs
        // m_oldZone to restore the right state.
        ASSERT_TRUE(m_dir.isValid());
    }

    // TZ belongs to the process, so without this the tests that run later would inherit the
    // shifted zone. tzset makes the C library take up the restored value.
    void TearDown() override
    {
        if (m_oldZone) {
            ::setenv("TZ", m_oldZone->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

    QString newFile(const QString& name)
    {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, QByteArrayLiteral("MZ"));
        return path;
    }

    // Sets access and modification time alike. The nanoseconds always count forward from the
    // seconds, also before 1970: -1 s with 500000000 ns is 23:59:59.5 on 31 December 1969. A
    // failed assertion leaves only this helper; the calling test goes on.
    static void setModificationTime(const QString& path, qint64 seconds, long nanoseconds)
    {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
    }

    QTemporaryDir m_dir;

private:
    std::optional<std::string> m_oldZone;
};

TEST_F(FileDate, WrittenAt2330LocalGives2130)
{
    const QDateTime local(QDate(2023, 3, 15), QTime(23, 30), Qt::LocalTime);
    // 7200 s is two hours. Without this offset local and UTC time could agree, and the test would
    // prove nothing.
    ASSERT_EQ(local.offsetFromUtc(), 7200) << "the time zone did not take";
    const QString path = newFile(QStringLiteral("program.exe"));
    setModificationTime(path, local.toSecsSinceEpoch(), 0);

    const TDateTime date = GetFileDate(path);
    // Day 45000 is 15 March 2023, counted from 30 December 1899. 21:30 is 1290 of 1440 minutes,
    // about 0.8958 of a day; local time would give about 0.9792. The tolerance of 1e-9 day is
    // below 0.1 ms.
    EXPECT_NEAR(date, 45000 + (21 * 60 + 30) / 1440.0, 1e-9);
    EXPECT_EQ(qDateTimeFromDateTime(date), QDateTime(QDate(2023, 3, 15), QTime(21, 30), Qt::UTC));
}

struct InstantCase {
    // Serves as file name and as test name suffix, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    QDateTime utc;
    long nanoseconds;
    QTime expectedTime; // the milliseconds are cut, not rounded
};

class FileDateInstants : public FileDate, public ::testing::WithParamInterface<InstantCase> { };

TEST_P(FileDateInstants, UtcFields)
{
    const InstantCase& c = GetParam();
    const QString path = newFile(QString::fromUtf8(c.name));
    setModificationTime(path, c.utc.toSecsSinceEpoch(), c.nanoseconds);
    // Takes the date from the input, so cutting must not change the day. For "lastnano",
    // 23:59:59.999999999 must become 23:59:59.999; rounding would give midnight of the next year.
    const QDateTime expected(c.utc.date(), c.expectedTime, Qt::UTC);

    EXPECT_EQ(qDateTimeFromDateTime(GetFileDate(path)), expected);
    // One millisecond is about 1.16e-8 day, so this tolerance still catches a result that is off
    // by one.
    EXPECT_NEAR(GetFileDate(path), dateTimeFromQDateTime(expected), 1e-10);

    const LastWriteTime entry = lastWriteTimeUtc(path);
    EXPECT_EQ(entry.kind, LastWriteTime::Kind::File);
    // QDateTime compares instants, so an equal value in local time would pass the next check; the
    // time spec needs its own.
    EXPECT_EQ(entry.utc.timeSpec(), Qt::UTC);
    EXPECT_EQ(entry.utc, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FileDateInstants,
    ::testing::Values(InstantCase {"midday", QDateTime(QDate(2023, 3, 15), QTime(12, 0), Qt::UTC), 0, QTime(12, 0)},
        InstantCase {
            "millis", QDateTime(QDate(2023, 3, 15), QTime(21, 30, 0), Qt::UTC), 123456789, QTime(21, 30, 0, 123)},
        InstantCase {
            "lastnano", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC), 999999999, QTime(23, 59, 59, 999)},
        // Just after midnight UTC is already the next day locally; the UTC day counts.
        InstantCase {"pastmidnight", QDateTime(QDate(2022, 6, 30), QTime(22, 45), Qt::UTC), 0, QTime(22, 45)},
        InstantCase {"epoch", QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC), 0, QTime(0, 0)},
        // Before 1970 the milliseconds are still cut toward the earlier instant.
        InstantCase {"before1970", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC), 500000000,
            QTime(23, 59, 59, 500)},
        InstantCase {"year1960", QDateTime(QDate(1960, 7, 1), QTime(12, 0), Qt::UTC), 0, QTime(12, 0)},
        InstantCase {"leapday", QDateTime(QDate(2024, 2, 29), QTime(1, 2, 3), Qt::UTC), 4000000, QTime(1, 2, 3, 4)}),
    [](const ::testing::TestParamInfo<InstantCase>& param) { return std::string(param.param.name); });

TEST_F(FileDate, FolderGivesZero)
{
    EXPECT_EQ(GetFileDate(m_dir.path()), 0);
    EXPECT_EQ(GetFileDate(m_dir.path() + QLatin1Char('/')), 0);
    EXPECT_EQ(lastWriteTimeUtc(m_dir.path()).kind, LastWriteTime::Kind::Folder);
}

TEST_F(FileDate, NothingGivesNoDate)
{
    const QString missing = m_dir.filePath(QStringLiteral("missing.exe"));
    EXPECT_EQ(GetFileDate(missing), NoDate);
    EXPECT_EQ(GetFileDate(QString()), NoDate);
    EXPECT_EQ(GetFileDate(m_dir.filePath(QStringLiteral("no/such/folder"))), NoDate);
    EXPECT_EQ(lastWriteTimeUtc(missing).kind, LastWriteTime::Kind::Nothing);
    EXPECT_FALSE(lastWriteTimeUtc(missing).utc.isValid());

    // The link itself exists and only its target is missing, so NoDate shows that the lookup
    // follows links.
    const QString dangling = m_dir.filePath(QStringLiteral("dangling.exe"));
    ASSERT_TRUE(QFile::link(missing, dangling));
    EXPECT_EQ(GetFileDate(dangling), NoDate);
}

TEST_F(FileDate, LinkGivesItsTargetsTime)
{
    const QString target = newFile(QStringLiteral("target.exe"));
    const QDateTime when(QDate(2021, 11, 5), QTime(8, 15), Qt::UTC);
    setModificationTime(target, when.toSecsSinceEpoch(), 0);
    const QString link = m_dir.filePath(QStringLiteral("link.exe"));
    // The link is created just now and has a current time of its own; the 2021 date can only come
    // from the target.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(qDateTimeFromDateTime(GetFileDate(link)), when);
}

TEST_F(FileDate, FollowsAChangeOfTheFile)
{
    const QString path = newFile(QStringLiteral("changing.exe"));
    setModificationTime(path, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch(), 0);
    const TDateTime before = GetFileDate(path);
    // Moves the same path on by exactly one day, which is 1.0 in TDateTime. A date remembered from
    // the first read would make both values equal.
    setModificationTime(path, QDateTime(QDate(2020, 1, 2), QTime(0, 0), Qt::UTC).toSecsSinceEpoch(), 0);
    const TDateTime after = GetFileDate(path);
    EXPECT_TRUE(IsLaterDate(before, after));
    EXPECT_NEAR(after - before, 1.0, 1e-9);
}

} // namespace
} // namespace vz
