/*
 * Runs the process control against real processes: renamed copies of sleep started through
 * RunningProgram, and one forked child for the zombie case. Names carry the test's own process id,
 * so test processes running side by side do not find each other's programs. The tests cover
 * listing, lookup by name and ending a process, where SIGTERM comes first and SIGKILL follows if
 * it is ignored. A program must be confirmed as started before its pid is used, because the pid is
 * 0 until then.
 */
#include "platform/process/ProcProcessControl.h"

#include "RunningProgram.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace vz {
namespace {

using test::RunningProgram;
using test::uniqueProgramName;

quint32 ownPid()
{
    return static_cast<quint32>(QCoreApplication::applicationPid());
}

// Gives an id no process can have. Linux hands out ids below pid_max, so with 32768 in the file
// the result is 32769. The fallback is one more than 4194304, the kernel's upper limit for that
// setting.
quint32 pidBeyondMax()
{
    QFile file(QStringLiteral("/proc/sys/kernel/pid_max"));
    if (!file.open(QIODevice::ReadOnly))
        return 4194305;
    return file.readAll().trimmed().toUInt() + 1;
}

// GoogleTest builds a new fixture for each test, so program files do not carry over. Programs are
// locals of the test body and are therefore ended before the folder is removed.
class ProcProcessControlTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a folder.
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    QTemporaryDir m_temp;
    // Short graces: the escalation to SIGKILL is exercised without long waits.
    ProcProcessControl m_processes {ProcProcessControl::Timing {
        std::chrono::milliseconds(300), std::chrono::milliseconds(2000), std::chrono::milliseconds(10)}};
};

TEST_F(ProcProcessControlTest, ListsProcessIdsAscendingWithinTheLimit)
{
    const QList<quint32> ids = ProcProcessControl::processIds();
    // The order matters to callers: a lookup without a list answers with the lowest matching id.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_LE(ids.size(), ProcProcessControl::MaxProcesses);
    EXPECT_FALSE(ids.contains(0u));
    // Our own process is among them unless more than the limit run below it.
    if (ids.size() < ProcProcessControl::MaxProcesses) {
        EXPECT_TRUE(ids.contains(ownPid()));
    }
}

TEST_F(ProcProcessControlTest, NameIsTheExecutableFileName)
{
    // With a seven-digit pid this name has 17 characters, more than the 15 Linux keeps as a
    // process's short name, so a name cut to that length would fail here.
    const QString name = uniqueProgramName(QStringLiteral("Knjige"));
    RunningProgram program(m_temp.path(), name);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(ProcProcessControl::processName(program.pid()), name);
    EXPECT_EQ(ProcProcessControl::processName(pidBeyondMax()), QStringLiteral("unknown"));
}

TEST_F(ProcProcessControlTest, FindsARunningProgramWhateverTheLetterCase)
{
    const QString name = uniqueProgramName(QStringLiteral("Knjige"));
    RunningProgram program(m_temp.path(), name);
    ASSERT_TRUE(program.started());

    // Built after the start is confirmed, since pid() is copied into the rows. An expected 0 means
    // not found: the extension is part of the name, and a query with a folder does not match even
    // when the path is right.
    const struct {
        const char* what;
        QString query;
        quint32 expected;
    } cases[] = {
        {"same spelling", name, program.pid()},
        {"upper case", name.toUpper(), program.pid()},
        {"lower case", name.toLower(), program.pid()},
        {"without the extension", uniqueProgramName(QStringLiteral("Knjige"), QString()), 0},
        {"with a folder", m_temp.path() + QLatin1Char('/') + name, 0},
        {"other program", uniqueProgramName(QStringLiteral("Blagajna")), 0},
        {"empty name", QString(), 0},
    };
    // Without a list the result is a process id; with one, as in the next test, it is a count.
    for (const auto& c : cases)
        EXPECT_EQ(m_processes.FindProcessByName(c.query, nullptr), c.expected) << c.what;
}

TEST_F(ProcProcessControlTest, TwoInstancesFirstOneWithoutListBothWithList)
{
    // Two instances of one file and a third whose file name differs in case only.
    const QString name = uniqueProgramName(QStringLiteral("Knjige"));
    RunningProgram first(m_temp.path(), name);
    // Finds the file already there and starts it again without copying. The lower-case name below
    // needs a file system that tells letter case apart to become a second file.
    RunningProgram second(m_temp.path(), name);
    RunningProgram otherCase(m_temp.path(), name.toLower());
    ASSERT_TRUE(first.started() && second.started() && otherCase.started());
    QList<quint32> expected {first.pid(), second.pid(), otherCase.pid()};
    // Start order does not guarantee rising ids, because the kernel wraps around at its maximum.
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(m_processes.FindProcessByName(name, nullptr), expected.constFirst());

    QList<quint32> list;
    EXPECT_EQ(m_processes.FindProcessByName(name, &list), 3u);
    EXPECT_EQ(list, expected);

    // The list is appended to; the count is what it holds afterwards.
    QList<quint32> earlier {7};
    // One entry from before plus three found gives 4; mid(1) then skips the 7 to compare the
    // appended part.
    EXPECT_EQ(m_processes.FindProcessByName(name, &earlier), 4u);
    EXPECT_EQ(earlier.mid(1), expected);

    QList<quint32> none;
    EXPECT_EQ(m_processes.FindProcessByName(uniqueProgramName(QStringLiteral("Nema")), &none), 0u);
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(ProcProcessControlTest, ProgramWhoseFileWasReplacedKeepsItsName)
{
    const QString name = uniqueProgramName(QStringLiteral("Plate"));
    RunningProgram program(m_temp.path(), name);
    ASSERT_TRUE(program.started());
    // Linux adds " (deleted)" to the executable link in /proc once the file is gone; the reported
    // name must come without it.
    ASSERT_TRUE(QFile::remove(program.path()));
    EXPECT_EQ(ProcProcessControl::processName(program.pid()), name);
    EXPECT_EQ(m_processes.FindProcessByName(name, nullptr), program.pid());
}

TEST_F(ProcProcessControlTest, KillEndsTheProgram)
{
    const QString name = uniqueProgramName(QStringLiteral("Knjige"));
    RunningProgram program(m_temp.path(), name);
    ASSERT_TRUE(program.started());
    ASSERT_EQ(m_processes.FindProcessByName(name, nullptr), program.pid());

    EXPECT_TRUE(m_processes.KillProcess(program.pid()));
    // Waiting also collects the exit status, which endSignal reads on the next line.
    ASSERT_TRUE(program.endsWithin(5000));
    EXPECT_EQ(program.endSignal(), SIGTERM) << "the request was enough";
    EXPECT_EQ(m_processes.FindProcessByName(name, nullptr), 0u);
}

TEST_F(ProcProcessControlTest, ProgramThatIgnoresTheRequestIsKilled)
{
    RunningProgram program(
        m_temp.path(), uniqueProgramName(QStringLiteral("Tvrdoglav")), RunningProgram::Term::Ignores);
    ASSERT_TRUE(program.started());
    // Set before exec, so already in force once the start is reported.
    ASSERT_TRUE(program.ignoresTerm());

    // SIGTERM has no effect here, so success depends on the escalation after the grace period.
    EXPECT_TRUE(m_processes.KillProcess(program.pid()));
    ASSERT_TRUE(program.endsWithin(5000));
    EXPECT_EQ(program.endSignal(), SIGKILL);
}

TEST_F(ProcProcessControlTest, ZombieCountsAsGone)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit leaves the child at once, without running the exit handlers and buffers it inherited
    // from the test process.
    if (child == 0)
        ::_exit(0);
    const auto pid = static_cast<quint32>(child);
    // Waits for the end without reaping: it stays a zombie until waitpid below.
    siginfo_t ended {};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_TRUE(ProcProcessControl::isGone(pid));
    EXPECT_TRUE(QFile::exists(QStringLiteral("/proc/%1").arg(pid))) << "still a zombie, not reaped";
    // A zombie no longer runs, so ending it is reported as success although its /proc entry still
    // exists.
    EXPECT_TRUE(m_processes.KillProcess(pid));
    int status = 0;
    // Reaps the child, so no zombie outlives the test.
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

TEST_F(ProcProcessControlTest, KillRefusesWhatCannotBeSignalled)
{
    RunningProgram ended(m_temp.path(), uniqueProgramName(QStringLiteral("Kraj")));
    ASSERT_TRUE(ended.started());
    const quint32 endedPid = ended.pid();
    ASSERT_TRUE(m_processes.KillProcess(endedPid));
    // Reaping makes the difference from the zombie test: the id now belongs to no process, and the
    // kill is refused instead of reported as done.
    ASSERT_TRUE(ended.endsWithin(5000)); // reaped now

    // Some of these ids mean more than one process to kill(): 0 addresses the caller's process
    // group, and 0xFFFFFFFF turns into -1 as a pid_t, which addresses every process the caller may
    // signal.
    const struct {
        const char* what;
        quint32 pid;
    } cases[] = {
        {"our own process", ownPid()},
        {"id 0 (the process group)", 0},
        {"id beyond the system's maximum", pidBeyondMax()},
        {"id that would be negative", 0xFFFFFFFFu},
        {"process that has ended", endedPid},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(m_processes.KillProcess(c.pid)) << c.what;
    EXPECT_FALSE(ProcProcessControl::isGone(ownPid()));
}

TEST_F(ProcProcessControlTest, KillLeavesOtherInstancesRunning)
{
    const QString name = uniqueProgramName(QStringLiteral("Knjige"));
    RunningProgram first(m_temp.path(), name);
    RunningProgram second(m_temp.path(), name);
    ASSERT_TRUE(first.started() && second.started());

    EXPECT_TRUE(m_processes.KillProcess(second.pid()));
    EXPECT_TRUE(second.endsWithin(5000));
    // Waits 100 ms for an end that must not come, so a signal sent to the wrong instance has time
    // to show.
    EXPECT_TRUE(first.stillRunning());
    EXPECT_EQ(m_processes.FindProcessByName(name, nullptr), first.pid());
}

} // namespace
} // namespace vz
