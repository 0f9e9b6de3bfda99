/*
 * Checks, in temporary folders, how a login command is stored in a desktop entry file and taken
 * away again. autostartCommand joins the quoted program path and the -m switch, write puts the
 * result on the Exec line, and execLine reads that line back raw so that the escaping itself is
 * compared. Other tests cover rewriting, removal, the error for a folder that cannot be written,
 * and the fallback from a machine-wide folder to the user's own. Each test makes its own folder,
 * so no order between them is needed.
 */
#include "platform/autostart/XdgAutostartEntry.h"
#include "common/TestHelpers.h"
#include "platform/autostart/FallbackAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

// Returns the first Exec value without undoing any escapes; mid(5) drops the five characters of
// "Exec=". Without such a line the result is a null string, which fails the comparison with a
// non-empty expectation.
QString execLine(const QByteArray& content)
{
    for (const QByteArray& line : content.split('\n')) {
        if (line.startsWith("Exec=")) {
            return QString::fromUtf8(line.mid(5));
        }
    }
    return {};
}

// Both texts are decoded as UTF-8 by the test, which the case with a letter outside ASCII depends
// on.
struct ExecCase {
    const char* programPath;
    const char* expectedExec; // as it stands in the file
};

class XdgExecTest : public ::testing::TestWithParam<ExecCase> { };

TEST_P(XdgExecTest, ProgramPathIsQuotedAndEscaped)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    XdgAutostartEntry entry(folder.path());
    const QString path = QString::fromUtf8(GetParam().programPath);

    entry.write(autostartCommand(path));

    EXPECT_EQ(execLine(readAll(entry.filePath())), QString::fromUtf8(GetParam().expectedExec));
}

// The expectations are raw strings, the paths are not: "/opt/back\\slash" holds one backslash.
// Quoting makes it two and the string value doubles both, hence the four in the file. A quote
// becomes \" and then \\" by the same two steps.
INSTANTIATE_TEST_SUITE_P(Paths, XdgExecTest,
    ::testing::Values(ExecCase {"/usr/bin/vazazezaduz", R"("/usr/bin/vazazezaduz" -m)"},
        ExecCase {"/opt/Vaza Zezaduz/vazazezaduz", R"("/opt/Vaza Zezaduz/vazazezaduz" -m)"},
        // inside quotes: \" \` \$ \\ ; then the string value doubles each backslash
        ExecCase {"/opt/a\"b/x", R"("/opt/a\\"b/x" -m)"}, ExecCase {"/opt/$HOME/`id`", R"("/opt/\\$HOME/\\`id\\`" -m)"},
        ExecCase {"/opt/back\\slash", R"("/opt/back\\\\slash" -m)"},
        // a field code would be expanded by the launcher
        ExecCase {"/opt/100%u/vz", R"("/opt/100%%u/vz" -m)"},
        ExecCase {"/opt/Ažuriranje/vz", R"("/opt/Ažuriranje/vz" -m)"}));

TEST(XdgAutostartEntryTest, WritesDesktopEntryAndRemovesIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Neither xdg nor autostart exists yet, so write has to create both levels, and exists() has
    // to cope with a missing folder.
    XdgAutostartEntry entry(folder.filePath(QStringLiteral("xdg/autostart")));
    EXPECT_FALSE(entry.exists());

    entry.write(autostartCommand(QStringLiteral("/usr/bin/vazazezaduz")));

    EXPECT_TRUE(entry.exists());
    EXPECT_EQ(entry.filePath(), folder.filePath(QStringLiteral("xdg/autostart/vazazezaduz.desktop")));
    const QList<QByteArray> lines = readAll(entry.filePath()).split('\n');
    // Stops the test here when the file is too short, so that at(0) below stays within the list.
    ASSERT_GE(lines.size(), 5);
    // The group header is checked by position because keys belong to the group above them; the
    // keys are checked by membership, so their order is free.
    EXPECT_EQ(lines.at(0), "[Desktop Entry]");
    EXPECT_TRUE(lines.contains("Type=Application"));
    EXPECT_TRUE(lines.contains("Name=Vazazezaduz"));
    EXPECT_TRUE(lines.contains("X-GNOME-Autostart-enabled=true"));
    EXPECT_TRUE(lines.contains(R"(Exec="/usr/bin/vazazezaduz" -m)"));

    entry.remove();
    EXPECT_FALSE(entry.exists());
    // Asks the file system directly, so the result does not rest on the entry's own exists().
    EXPECT_FALSE(QFile::exists(entry.filePath()));
}

TEST(XdgAutostartEntryTest, RewritingReplacesTheCommand)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    XdgAutostartEntry entry(folder.path());
    entry.write(autostartCommand(QStringLiteral("/old/vz")));
    entry.write(autostartCommand(QStringLiteral("/new/vz")));
    // execLine returns the first Exec line, so a write that appended instead of replacing would
    // yield /old/vz here.
    EXPECT_EQ(execLine(readAll(entry.filePath())), QStringLiteral(R"("/new/vz" -m)"));
}

TEST(XdgAutostartEntryTest, RemovingAMissingEntryIsNoError)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    XdgAutostartEntry entry(folder.path());
    EXPECT_NO_THROW(entry.remove());
    EXPECT_FALSE(entry.exists());
}

TEST(XdgAutostartEntryTest, UnwritableFolderRaisesReadableError)
{
    // Tests run as root, so a folder below a regular file stands in for a folder without rights.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
    writeFile(blocker, "file");
    // Opening a path below a regular file fails for root too, because one of its components is not
    // a directory.
    const QString target = blocker + QStringLiteral("/autostart");
    XdgAutostartEntry entry(target);

    try {
        entry.write(autostartCommand(QStringLiteral("/usr/bin/vazazezaduz")));
        // FAIL records the failure and returns from the test; it does not raise an AutostartError,
        // so the handler below is not entered.
        FAIL() << "no error raised";
    } catch (const AutostartError& error) {
        // The closing quote directly after the target means that the message must name the folder,
        // not the desktop file inside it.
        EXPECT_TRUE(error.message().contains(QLatin1Char('\'') + target + QLatin1Char('\''))) << error.what();
        EXPECT_TRUE(error.message().contains(QStringLiteral("nije moguće otvoriti za upis"))) << error.what();
    }
    EXPECT_FALSE(entry.exists());
}

// An ordinary user may not write the machine-wide folder: the user's own
// entry is written instead and the note says where; a later write that can
// reach the machine-wide folder leaves one entry only.
TEST(FallbackAutostartEntryTest, UserEntryWhenTheMachineFolderCannotBeWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString blocker = folder.filePath(QStringLiteral("not-a-folder"));
    writeFile(blocker, "file");
    const QString userFolder = folder.filePath(QStringLiteral("home/.config/autostart"));
    const QString command = autostartCommand(QStringLiteral("/usr/bin/vazazezaduz"));

    FallbackAutostartEntry blocked(
        XdgAutostartEntry(blocker + QStringLiteral("/autostart")), XdgAutostartEntry(userFolder));
    blocked.write(command);
    // This entry is built only to learn the path; it writes nothing.
    const QString userFile = XdgAutostartEntry(userFolder).filePath();
    EXPECT_TRUE(QFileInfo::exists(userFile));
    EXPECT_TRUE(blocked.exists());
    EXPECT_TRUE(blocked.note().contains(QStringLiteral("samo za ovog korisnika: ") + userFile))
        << blocked.note().toStdString();
    // The note must also carry the reason why the first write failed, in the same words as the
    // error of the test above.
    EXPECT_TRUE(blocked.note().contains(QStringLiteral("nije moguće otvoriti za upis")))
        << blocked.note().toStdString();
    blocked.remove();
    EXPECT_FALSE(blocked.exists());

    const QString machineFolder = folder.filePath(QStringLiteral("etc/xdg/autostart"));
    // Braces are needed: with parentheses, both arguments would read as parameters named
    // machineFolder and userFolder, and the line would declare a function.
    FallbackAutostartEntry open {XdgAutostartEntry(machineFolder), XdgAutostartEntry(userFolder)};
    // blocked.remove() has taken the user's entry away, so it is put back to give the next write
    // something to clear.
    XdgAutostartEntry(userFolder).write(command);
    open.write(command);
    EXPECT_TRUE(QFileInfo::exists(XdgAutostartEntry(machineFolder).filePath()));
    EXPECT_FALSE(QFileInfo::exists(userFile)) << "one entry, one instance at login";
    EXPECT_TRUE(open.note().isEmpty());
}

TEST(XdgAutostartEntryTest, CommandQuotesTheProgramPath)
{
    EXPECT_EQ(autostartCommand(QStringLiteral("/opt/Vaza Zezaduz/vz")), QStringLiteral("\"/opt/Vaza Zezaduz/vz\" -m"));
    // The quoted form splits back into the same path and the switch.
    const QString odd = QStringLiteral("/opt/a \"b\"/vz");
    // splitCommand reads a literal quote as three quotes in a row, not as a backslash escape, so
    // the command form differs from the escaped form in the file.
    EXPECT_EQ(QProcess::splitCommand(autostartCommand(odd)), (QStringList {odd, QStringLiteral("-m")}));
}

} // namespace
} // namespace vz::test
