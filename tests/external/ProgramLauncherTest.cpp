/*
 * Starts small system programs through one WaitingProgramLauncher and checks what RunAndWait
 * returns and what the programs leave behind. Scripts and output files live in a temporary folder
 * that each test gets anew. The return value tells only whether the program could be started and
 * was waited for, so a failing exit code still counts as true. The last test moves the call to a
 * worker thread to show that the calling thread's event loop keeps running.
 */
#include "common/TestHelpers.h"
#include "platform/launch/WaitingProgramLauncher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace vz::test {
namespace {

struct StartCase {
    const char* name;
    QString program;
    QStringList arguments;
    bool expected;
};

class ProgramLauncherTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test works with an unusable
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString path(const char* name) const { return folder.filePath(QString::fromUtf8(name)); }

    QTemporaryDir folder;
    WaitingProgramLauncher launcher;
};

TEST_F(ProgramLauncherTest, TrueOnceTheProgramHasEndedWhateverItsExitCodeFalseWhenItCannotStart)
{
    writeFile(path("not-executable"), "#!/bin/sh\nexit 0\n");
    // The script itself is valid; without any execute bit the system refuses to run it, even for
    // root.
    QFile::setPermissions(path("not-executable"), QFile::ReadOwner | QFile::WriteOwner);
    writeFile(path("bad-interpreter"), "#!/no/such/interpreter\n");
    // Here the execute bit is set, so the start gets past the permission check and fails on the
    // interpreter named after "#!".
    QFile::setPermissions(path("bad-interpreter"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const StartCase cases[] = {
        {"exit 0", QStringLiteral("/bin/true"), {}, true},
        {"exit 1", QStringLiteral("/bin/false"), {}, true},
        {"killed by a signal", QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("kill -9 $$")}, true},
        {"missing file", path("no-such-program"), {}, false},
        {"empty path", QString(), {}, false},
        {"a folder", folder.path(), {}, false},
        {"no execute permission", path("not-executable"), {}, false},
        {"interpreter missing", path("bad-interpreter"), {}, false},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(launcher.RunAndWait(c.program, c.arguments), c.expected);
    }
}

TEST_F(ProgramLauncherTest, EachArgumentArrivesAsOneArgumentWithoutAShell)
{
    const QString out = path("args.txt");
    // $0 is the output file; every other argument goes on a line of its own.
    const QStringList arguments {QStringLiteral("-c"), QStringLiteral("printf '%s\\n' \"$@\" > \"$0\""), out,
        QStringLiteral("-a"), QStringLiteral("-d"), QStringLiteral("/tmp/Moji dokumenti/x; touch pwned"), QString(),
        QStringLiteral("$HOME")};
    ASSERT_TRUE(launcher.RunAndWait(QStringLiteral("/bin/sh"), arguments));
    // The blank line is the empty QString, which must arrive as an argument and not be dropped.
    // "$HOME" stays literal because nothing expands it.
    EXPECT_EQ(readAll(out), QByteArray("-a\n-d\n/tmp/Moji dokumenti/x; touch pwned\n\n$HOME\n"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

TEST_F(ProgramLauncherTest, WaitsUntilTheProgramEnds)
{
    const QString marker = path("marker");
    ASSERT_TRUE(launcher.RunAndWait(
        QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.3; echo done > \"$0\""), marker}));
    // Written at the very end of the program, so only a real wait sees it.
    EXPECT_EQ(readAll(marker), QByteArray("done\n"));
}

// The run's thread waits; the window's thread goes on serving its timers.
TEST_F(ProgramLauncherTest, TheWaitBlocksOnlyTheThreadThatWaits)
{
    int ticks = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start();
    // Only this flag is read while the worker runs, so only it is atomic; started is read after
    // the join.
    std::atomic<bool> done {false};
    bool started = false;
    const std::unique_ptr<QThread> worker(QThread::create([&] {
        started = launcher.RunAndWait(QStringLiteral("/bin/sleep"), {QStringLiteral("0.4")});
        done = true;
    }));
    worker->start();
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    // Joins before started is read and before the locals captured by reference and the QThread
    // object are destroyed.
    worker->wait();

    EXPECT_TRUE(started);
    // A 10 ms timer can fire about 40 times in 0.4 s; two ticks already show that this thread was
    // not held up.
    EXPECT_GT(ticks, 1);
}

} // namespace
} // namespace vz::test
