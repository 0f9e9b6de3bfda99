#include "logging/RunLogRetention.h"

#include "logging/RunLogFile.h"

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

} // namespace
} // namespace vz
