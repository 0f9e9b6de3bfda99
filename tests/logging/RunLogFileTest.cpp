/*
 * Checks how the log file of one run is named, created, held and released. A start time becomes a
 * file name inside a Log folder under the given program folder, and the open file belongs to one
 * holder until the result that owns it is destroyed. Most cases reuse one fixed time, so a
 * repeated open aims at the same path and shows whether the file is replaced, refused or free
 * again. Contents are read back from disk by path, often while the log is still open.
 */
#include "logging/RunLogFile.h"

#include "common/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

// Day, month, minute-of-hour and second are partly single digits, so a missing leading zero would
// show: the name must be 07.03.2013_14.05.09.log.
const QDateTime Start(QDate(2013, 3, 7), QTime(14, 5, 9));

QString fileMessage(const QString& path)
{
    return QStringLiteral("Greška prilikom kreiranja log fajla: ") + path;
}

QString folderMessage()
{
    return QStringLiteral("Nije uspelo kreiranje log direktorijuma.");
}

class RunLogFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_temp.isValid()); }

    // The fixture does not create this folder. Tests that need it beforehand call mkpath
    // themselves; the others rely on open to make it.
    QString programFolder() const { return m_temp.filePath(QStringLiteral("prog")); }
    QString logPath(const QDateTime& when = Start) const
    {
        // The name comes from the code under test, so this helper cannot catch a wrong format. The
        // literal names in the table below and in the folder tests do that.
        return programFolder() + QStringLiteral("/Log/") + RunLogFile::fileNameFor(when);
    }

    QTemporaryDir m_temp;
};

TEST(RunLogFileName, IsDayMonthYearThenTwentyFourHourTime)
{
    // The rows cover padding, an hour above 12, midnight as 00 rather than 24 or 12, and 999 ms,
    // which must be cut off and not rounded up to the next second.
    const struct {
        QDateTime when;
        const char* name;
    } cases[] = {
        {Start, "07.03.2013_14.05.09.log"},
        {QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), "31.12.2024_23.59.58.log"},
        {QDateTime(QDate(2001, 1, 1), QTime(0, 0, 0)), "01.01.2001_00.00.00.log"},
        {QDateTime(QDate(2020, 10, 5), QTime(9, 7, 0, 999)), "05.10.2020_09.07.00.log"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunLogFile::fileNameFor(c.when), QString::fromLatin1(c.name));
    }
}

TEST_F(RunLogFileTest, CreatesTheMissingFolderWithParentsAndAnEmptyFile)
{
    const RunLogFile::OpenResult result = RunLogFile::open(programFolder() + QStringLiteral("/a/b"), Start);
    ASSERT_TRUE(result.file) << result.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(result.errors.isEmpty());
    const QString expected = programFolder() + QStringLiteral("/a/b/Log/07.03.2013_14.05.09.log");
    EXPECT_EQ(result.file->path(), expected);
    EXPECT_TRUE(QFileInfo(expected).isFile());
    EXPECT_EQ(QFileInfo(expected).size(), 0);
}

TEST_F(RunLogFileTest, FolderWithOrWithoutTrailingSlashGivesTheSamePath)
{
    // Both rounds use the same second and so the same file. The second open can succeed because
    // the first result is destroyed at the end of its round.
    for (const QString& folder : {programFolder(), programFolder() + QLatin1Char('/')}) {
        const RunLogFile::OpenResult result = RunLogFile::open(folder, Start);
        ASSERT_TRUE(result.file);
        EXPECT_EQ(result.file->path(), logPath());
    }
}

TEST_F(RunLogFileTest, UsesAnExistingFolderUnchanged)
{
    ASSERT_TRUE(QDir().mkpath(programFolder() + QStringLiteral("/Log")));
    const QString older = programFolder() + QStringLiteral("/Log/06.03.2013_08.00.00.log");
    test::writeFile(older, "earlier run\r\n");

    const RunLogFile::OpenResult result = RunLogFile::open(programFolder(), Start);
    ASSERT_TRUE(result.file);
    EXPECT_EQ(test::readAll(older), QByteArray("earlier run\r\n"));
    // Two files are the older one and the new one, so opening neither removes nor renames logs of
    // earlier runs.
    EXPECT_EQ(QDir(programFolder() + QStringLiteral("/Log")).entryList(QDir::Files).size(), 2);
}

TEST_F(RunLogFileTest, WritesBytesUnchangedAndAppends)
{
    const RunLogFile::OpenResult result = RunLogFile::open(programFolder(), Start);
    ASSERT_TRUE(result.file);
    // The length is given because the data holds a NUL byte; without it the array would end after
    // the six bytes before the NUL.
    const QByteArray first("Gre\x9A"
                           "ka\0 x",
        9);
    result.file->writeRaw(first);
    // The file is still open here, so the bytes must already have left any buffer inside the
    // process for this read to see them.
    EXPECT_EQ(test::readAll(logPath()), first) << "written at once, nothing added";
    result.file->writeRaw("\r\nsecond");
    result.file->writeRaw(QByteArray());
    EXPECT_EQ(test::readAll(logPath()), first + "\r\nsecond");
}

TEST_F(RunLogFileTest, ReplacesAFileOfTheSameNameThatNobodyHolds)
{
    ASSERT_TRUE(QDir().mkpath(programFolder() + QStringLiteral("/Log")));
    test::writeFile(logPath(), "stale content from a crashed start\r\n");

    const RunLogFile::OpenResult result = RunLogFile::open(programFolder(), Start);
    ASSERT_TRUE(result.file);
    // Checked before the first write, which shows that opening itself empties the old file.
    EXPECT_EQ(test::readAll(logPath()), QByteArray());
    result.file->writeRaw("new\r\n");
    EXPECT_EQ(test::readAll(logPath()), QByteArray("new\r\n"));
}

TEST_F(RunLogFileTest, SecondOpenInTheSameSecondFailsAndLeavesTheFirstFileAlone)
{
    const RunLogFile::OpenResult first = RunLogFile::open(programFolder(), Start);
    ASSERT_TRUE(first.file);
    first.file->writeRaw("first instance\r\n");

    // 14:05:09.400 still gives the name for second 09, so both opens want one path. The refused
    // open must not truncate the file before it finds out that it is held.
    const RunLogFile::OpenResult second = RunLogFile::open(programFolder(), Start.addMSecs(400));
    EXPECT_FALSE(second.file);
    EXPECT_EQ(second.errors, QStringList {fileMessage(logPath())});
    EXPECT_EQ(test::readAll(logPath()), QByteArray("first instance\r\n"));

    first.file->writeRaw("still writing\r\n");
    EXPECT_EQ(test::readAll(logPath()), QByteArray("first instance\r\nstill writing\r\n"));

    const RunLogFile::OpenResult nextSecond = RunLogFile::open(programFolder(), Start.addSecs(1));
    EXPECT_TRUE(nextSecond.file) << "a different second is a different file";
}

TEST_F(RunLogFileTest, ClosingReleasesTheFile)
{
    {
        const RunLogFile::OpenResult first = RunLogFile::open(programFolder(), Start);
        ASSERT_TRUE(first.file);
        first.file->writeRaw("first\r\n");
    }
    const RunLogFile::OpenResult again = RunLogFile::open(programFolder(), Start);
    ASSERT_TRUE(again.file);
    // An empty file proves that the reopen started afresh and did not append to the first run's
    // line.
    EXPECT_EQ(test::readAll(logPath()), QByteArray());
}

// Programs the updater starts must not inherit the file and with it the lock.
TEST_F(RunLogFileTest, StartedProgramsDoNotKeepTheFileLocked)
{
    // Declared outside the block so that the child outlives the first log file; otherwise its end
    // could release an inherited lock and hide the problem.
    QProcess child;
    {
        const RunLogFile::OpenResult first = RunLogFile::open(programFolder(), Start);
        ASSERT_TRUE(first.file);
        child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(child.waitForStarted());
    }
    const RunLogFile::OpenResult again = RunLogFile::open(programFolder(), Start);
    // An EXPECT, not an ASSERT, so that a failure still reaches the lines that stop the child.
    EXPECT_TRUE(again.file) << again.errors.join(QLatin1Char('|')).toStdString();
    child.kill();
    child.waitForFinished();
}

TEST_F(RunLogFileTest, FolderThatCannotBeCreatedGivesBothMessagesAndNoFile)
{
    const struct {
        const char* name;
        QString blocker; // a regular file standing where a folder is needed
        QString programFolder; // relative to the temporary folder
    } cases[] = {
        {"parent of the program folder is a file", QStringLiteral("plain"), QStringLiteral("plain/prog")},
        {"Log is a file", QStringLiteral("prog/Log"), QStringLiteral("prog")},
    };
    for (const auto& c : cases) {
        QTemporaryDir temp;
        ASSERT_TRUE(temp.isValid());
        // For "plain" the parent is the temporary folder itself, which exists already; for
        // "prog/Log" this creates "prog".
        ASSERT_TRUE(QDir().mkpath(QFileInfo(temp.filePath(c.blocker)).path()));
        test::writeFile(temp.filePath(c.blocker), "not a folder");
        const QString folder = temp.filePath(c.programFolder);

        const RunLogFile::OpenResult result = RunLogFile::open(folder, Start);
        EXPECT_FALSE(result.file) << c.name;
        const QString path = folder + QStringLiteral("/Log/07.03.2013_14.05.09.log");
        // The order matters: the folder message comes first, and the file message follows it
        // although the folder already failed.
        EXPECT_EQ(result.errors, (QStringList {folderMessage(), fileMessage(path)})) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
        EXPECT_EQ(test::readAll(temp.filePath(c.blocker)), QByteArray("not a folder")) << c.name;
    }
}

TEST_F(RunLogFileTest, FileThatCannotBeCreatedGivesTheFileMessage)
{
    // A folder in the way of the file name.
    ASSERT_TRUE(QDir().mkpath(logPath()));
    const RunLogFile::OpenResult result = RunLogFile::open(programFolder(), Start);
    EXPECT_FALSE(result.file);
    // Creating the blocking folder also created Log above it, so the folder step succeeds and only
    // one message is left.
    EXPECT_EQ(result.errors, QStringList {fileMessage(logPath())});
    EXPECT_TRUE(QFileInfo(logPath()).isDir());
}

} // namespace
} // namespace vz
