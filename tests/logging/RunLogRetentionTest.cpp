#include "logging/RunLogRetention.h"

#include "logging/RunLogFile.h"

#include "common/TestHelpers.h"
#include "logging/RunLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vz {
namespace {

const QDateTime Now(QDate(2027, 1, 2), QTime(8, 0, 0));

class RunLogRetentionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    // A file of `bytes` bytes last written `daysAgo` days before Now.
    QString put(const QString& name, qint64 bytes, int daysAgo)
    {
        const QString path = m_temp.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(bytes));
        EXPECT_TRUE(file.setFileTime(Now.addDays(-daysAgo), QFileDevice::FileModificationTime));
        return path;
    }
    QString logName(int daysAgo) const { return RunLogFile::fileNameFor(Now.addDays(-daysAgo)); }
    QStringList left() const { return QDir(m_temp.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir m_temp;
};

TEST_F(RunLogRetentionTest, OldAndExcessLogsGoOldestFirstOthersStay)
{
    const struct {
        const char* name;
        int maxAgeDays;
        qint64 maxBytes;
        QList<int> logsDaysAgo; // 1,000 bytes each; the current log is written today
        QList<int> keptDaysAgo;
    } cases[] = {
        {"all within both bounds", 180, 100'000, {1, 30, 179}, {1, 30, 179}},
        {"older than the age bound", 180, 100'000, {1, 181, 400}, {1}},
        {"over the size bound: the oldest go until it holds", 1000, 3'500, {1, 2, 3, 4, 5}, {1, 2}},
        {"both bounds at once", 10, 3'500, {1, 2, 3, 20}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& name : left()) {
            QFile::remove(m_temp.filePath(name));
        }
        const QString current = put(RunLogFile::fileNameFor(Now), 1'000, 0);
        for (const int days : c.logsDaysAgo) {
            put(logName(days), 1'000, days);
        }
        // Not a run log of ours: never touched, whatever its age.
        put(QStringLiteral("notes.txt"), 50'000, 900);

        RunLogRetention(c.maxAgeDays, c.maxBytes).prune(m_temp.path(), current, Now);

        QStringList expected {RunLogFile::fileNameFor(Now), QStringLiteral("notes.txt")};
        for (const int days : c.keptDaysAgo) {
            expected << logName(days);
        }
        expected.sort();
        EXPECT_EQ(left(), expected);
    }
}

TEST_F(RunLogRetentionTest, TheCurrentLogAndOneHeldByAnotherInstanceStay)
{
    // The current file alone is over the size bound and old by its time stamp.
    const QString current = put(logName(500), 10'000, 500);
    const QString held = put(logName(400), 1'000, 400);
    const QString free = put(logName(300), 1'000, 300);
    const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    EXPECT_EQ(RunLogRetention(180, 100).prune(m_temp.path(), current, Now), 1);
    ::close(fd);

    EXPECT_TRUE(QFile::exists(current));
    EXPECT_TRUE(QFile::exists(held));
    EXPECT_FALSE(QFile::exists(free));
}

// A resident instance runs for weeks and writes a line at every check: its
// folder is pruned again, by the start's rules, at the first line of each new
// day (not at every line), and the file it writes stays.
TEST(RunLogDailyPruning, AResidentInstancePrunesAtTheFirstLineOfEachNewDay)
{
    QTemporaryDir program;
    ASSERT_TRUE(program.isValid());
    test::FakeClock clock(Now);
    RunLog log(clock, test::serbianRegionalSettings());
    ASSERT_EQ(log.open(program.path(), QStringLiteral("vz -m")), QStringList());
    const QString folder = RunLogFile::folderFor(program.path());
    const QString current = log.file()->path();
    // A run log last written `daysAgo` days before the clock's moment.
    const auto old = [&](int daysAgo) {
        const QDateTime written = clock.now().addDays(-daysAgo);
        const QString path = QDir(folder).filePath(RunLogFile::fileNameFor(written));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
        return path;
    };
    const struct {
        const char* name;
        int daysLater; // from Now, when the line is written
        bool entry; // AddLogEntry, else writeLine
        bool expectGone;
    } steps[] = {
        {"the same day: not at every line", 0, true, false},
        {"the first entry of the next day", 1, true, true},
        {"a line without a grid row, again the same day", 1, false, false},
        {"the first line of the day after", 2, false, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        clock.set(Now.addDays(step.daysLater).addSecs(60));
        const QString stale = old(RunLogRetention::DefaultMaxAgeDays + 20);
        if (step.entry) {
            log.AddLogEntry(QStringLiteral("Internet konekcija aktivna"), TLogKind::lkInfo);
        } else {
            log.writeLine(QStringLiteral("Internet konekcija aktivna"));
        }
        EXPECT_EQ(QFile::exists(stale), !step.expectGone);
        EXPECT_TRUE(QFile::exists(current));
        QFile::remove(stale);
    }

    // Closed, the instance writes nothing and prunes nothing.
    log.close();
    clock.set(Now.addDays(5));
    const QString stale = old(RunLogRetention::DefaultMaxAgeDays + 20);
    log.AddLogEntry(QStringLiteral("Internet konekcija aktivna"), TLogKind::lkInfo);
    EXPECT_TRUE(QFile::exists(stale));
}

} // namespace
} // namespace vz
