/*
 * Checks that a lock file admits one holder at a time, be it another process or another RunLock in
 * the same process, and where that file lies for a given program folder. The first test lets the
 * flock tool hold the file and takes the lock over once the tool is gone.
 */
#include "platform/RunLock.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

// Another process (util-linux flock, as a second instance would) holds the
// lock: this one cannot take it until that process is gone, however it ends.
TEST(RunLockTest, AnotherProcessHoldsTheLockUntilItEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = RunLock::lockFileFor(dir.path());
    EXPECT_EQ(QFileInfo(file).path(), dir.path());

    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        QProcess holder;
        // With -n flock gives up at once if the file is taken. With -o the shell does not inherit
        // the locked descriptor, so the lock ends with flock itself, even if sleep runs on.
        holder.start(QStringLiteral("flock"),
            {QStringLiteral("-n"), QStringLiteral("-o"), file, QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("echo held; sleep 30")});
        // The shell starts only after flock has the lock, so its first output proves the file is
        // held. Without this wait tryAcquire could get there first.
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();

        RunLock lock(file);
        QString error = QStringLiteral("unchanged");
        EXPECT_FALSE(lock.tryAcquire(&error));
        EXPECT_TRUE(error.isEmpty()) << "held by another: no error text";
        EXPECT_FALSE(lock.isHeld());

        if (killed) {
            holder.kill();
        } else {
            holder.terminate();
        }
        ASSERT_TRUE(holder.waitForFinished(10000));
        EXPECT_TRUE(lock.tryAcquire(&error)) << error.toStdString();
        EXPECT_TRUE(lock.tryAcquire()) << "taking it again while held is fine";

        RunLock second(file); // a second instance in this very process
        EXPECT_FALSE(second.tryAcquire());
        lock.release();
        // The same object that was refused above must succeed after the release.
        EXPECT_TRUE(second.tryAcquire());
    }
}

TEST(RunLockTest, AProgramFolderThatCannotBeWrittenUsesTheTemporaryFolder)
{
    const QString file = RunLock::lockFileFor(QStringLiteral("/proc/1"));
    EXPECT_TRUE(file.startsWith(QDir::tempPath() + QStringLiteral("/vazazezaduz-"))) << file.toStdString();
    EXPECT_EQ(file, RunLock::lockFileFor(QStringLiteral("/proc/1"))) << "the same place for every instance";
    RunLock lock(file);
    EXPECT_TRUE(lock.tryAcquire());
}

} // namespace
} // namespace vz::test
