/*
 * Checks where a program's log, state folder and lock file belong, depending on whether a package
 * marker lies under the same prefix as the program's folder, and whether a program file counts as
 * replaced. The fixture's tests build small prefix trees below a temporary root and ask about
 * folders inside them. XDG_STATE_HOME points into that root while such a test runs, so the
 * expected state paths are known in advance. The last test does without the fixture and compares
 * files with the running test binary, which it finds through /proc.
 */
#include "platform/ProgramPlacement.h"
#include "common/TestHelpers.h"
#include "logging/RunLog.h"
#include "platform/ProgramFileReplaced.h"
#include "platform/ProgramInfo.h"
#include "platform/RunLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace vz::test {
namespace {

// An environment variable set (or unset) for the life of the object.
class ScopedEnv {
public:
    // The old value is captured in the initializers, before the body changes the variable. qgetenv
    // gives an empty array both for an unset and for an empty variable, so m_wasSet is what tells
    // the two apart later.
    ScopedEnv(const char* name, const std::optional<QByteArray>& value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        // An engaged but empty value sets the variable to an empty string, while nullopt removes
        // it. The state folder test needs both cases.
        if (value) {
            qputenv(name, *value);
        } else {
            qunsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        // Objects for the same variable must be destroyed in reverse order of creation, as scopes
        // do, so that an inner one hands back the outer one's value.
        if (m_wasSet) {
            qputenv(m_name, m_previous);
        } else {
            qunsetenv(m_name);
        }
    }
    // A copy would restore the variable a second time, possibly after someone else had set it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The pointer is not owned and is read again in the destructor, so the name must outlive the
    // object; string literals do.
    const char* m_name;
    bool m_wasSet;
    QByteArray m_previous;
};

class ProgramPlacementTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(root.isValid()); }

    QString path(const QString& relative) const { return root.filePath(relative); }
    // The result ends in a slash, the form in which the tests pass folders and expect them back.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString makeFolder(const QString& relative) const
    {
        EXPECT_TRUE(QDir().mkpath(path(relative)));
        return path(relative) + QLatin1Char('/');
    }
    // The marker as the package lays it out: <prefix>/share/vazazezaduz/ beside <prefix>/bin/.
    void packageMarkerFor(const QString& prefix) const
    {
        makeFolder(prefix + QStringLiteral("/share/vazazezaduz"));
        writeFile(path(prefix + QStringLiteral("/share/vazazezaduz/package-manager")), "dpkg\n");
    }

    // The order of these three matters: state takes its path from root, and stateHome exports
    // state. They are destroyed in reverse, so the variable is restored before the folder is
    // removed.
    QTemporaryDir root;
    QString state = root.filePath(QStringLiteral("state"));
    ScopedEnv stateHome {"XDG_STATE_HOME", state.toUtf8()};
};

TEST_F(ProgramPlacementTest, PackageMarkerDecidesWhoOwnsTheProgramAndWhereItsLogGoes)
{
    const QString stateFolder = state + QStringLiteral("/vazazezaduz/");
    packageMarkerFor(QStringLiteral("usr"));
    makeFolder(QStringLiteral("usr/bin"));
    makeFolder(QStringLiteral("usr/local/bin"));
    makeFolder(QStringLiteral("opt/vazazezaduz"));
    // Read literally, the parent of "link" is the root, which has no share folder. The marker in
    // usr/share is found only when the link is first resolved to usr/bin.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("usr/bin")), path(QStringLiteral("link"))));
    struct Case {
        const char* name;
        QString folder;
        bool packaged;
        QString logParent;
    };
    // For usr/local/bin the matching marker would lie in usr/local/share. The one in usr/share
    // must not count, so the search may not climb further up. The last two cases show that an
    // unpackaged program also falls back to the state folder when its own folder cannot take a
    // log.
    const Case cases[] = {
        {"the package's program", path(QStringLiteral("usr/bin/")), true, stateFolder},
        {"started through a link to the package's folder", path(QStringLiteral("link/")), true, stateFolder},
        {"a copy in a writable folder of its own", path(QStringLiteral("opt/vazazezaduz/")), false,
            path(QStringLiteral("opt/vazazezaduz/"))},
        {"a copy under another prefix, whose marker lies one level up", path(QStringLiteral("usr/local/bin/")), false,
            path(QStringLiteral("usr/local/bin/"))},
        {"a folder that cannot be written", QStringLiteral("/proc/1/"), false, stateFolder},
        {"a folder that does not exist", path(QStringLiteral("missing/bin/")), false, stateFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProgramPlacement::isPackageManaged(c.folder), c.packaged);
        EXPECT_EQ(ProgramPlacement::logParentFolder(c.folder), c.logParent);
        // The same answers must come out when starting from the program's path instead of its
        // folder. The folders end in a slash, so the name is simply appended.
        const ProgramInfo program = ProgramInfo::fromArguments(c.folder + QStringLiteral("vazazezaduz"), {});
        EXPECT_EQ(program.packageManaged(), c.packaged);
        EXPECT_EQ(program.logParentFolder(), c.logParent);
    }
}

TEST_F(ProgramPlacementTest, StateFolderFollowsTheXdgRule)
{
    const QString home = makeFolder(QStringLiteral("home"));
    const ScopedEnv homeEnv("HOME", home.toUtf8());
    struct Case {
        const char* name;
        std::optional<QByteArray> stateHome;
        QString expected;
    };
    // The first value already ends in a slash, and the expected path shows that no second one is
    // added before the program's folder name.
    const Case cases[] = {
        {"absolute XDG_STATE_HOME", QByteArray("/srv/stanje/"), QStringLiteral("/srv/stanje/vazazezaduz/")},
        {"not set", std::nullopt, home + QStringLiteral(".local/state/vazazezaduz/")},
        {"empty", QByteArray(), home + QStringLiteral(".local/state/vazazezaduz/")},
        {"relative, which the rule ignores", QByteArray("stanje"), home + QStringLiteral(".local/state/vazazezaduz/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overrides the fixture's value for one turn of the loop and puts it back before the next.
        const ScopedEnv env("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(ProgramPlacement::stateFolder(), c.expected);
    }
}

// Root may write into the package's folder; still nothing of ours goes there.
TEST_F(ProgramPlacementTest, PackagedProgramWritesNeitherLogNorLockBesideItself)
{
    packageMarkerFor(QStringLiteral("usr"));
    const QString bin = makeFolder(QStringLiteral("usr/bin"));
    // Without this check, a log missing from the folder could be due to permissions instead of the
    // marker.
    ASSERT_TRUE(QFileInfo(bin).isWritable());
    const ProgramInfo program = ProgramInfo::fromArguments(bin + QStringLiteral("vazazezaduz"), {});

    // The fixed time yields the log's name: 8 March 2026, 10:00:05 becomes
    // 08.03.2026_10.00.05.log.
    FakeClock clock {QDateTime(QDate(2026, 3, 8), QTime(10, 0, 5))};
    RunLog log(clock, serbianRegionalSettings());
    ASSERT_TRUE(log.open(program.logParentFolder(), program.commandLine).isEmpty());
    ASSERT_NE(log.file(), nullptr);
    EXPECT_EQ(log.file()->path(), state + QStringLiteral("/vazazezaduz/Log/08.03.2026_10.00.05.log"));
    EXPECT_TRUE(readAll(log.file()->path()).contains("Startup params: \"" + QFile::encodeName(program.filePath)));

    const QString lockFile = RunLock::lockFileFor(program.folder());
    EXPECT_TRUE(lockFile.startsWith(QDir::tempPath() + QStringLiteral("/vazazezaduz-"))) << lockFile.toStdString();
    RunLock lock(lockFile);
    EXPECT_TRUE(lock.tryAcquire());
    // Listed while the log object and the lock are still alive, so a file that exists just during
    // the run would show up too. Hidden entries are included because the lock beside an unpackaged
    // program starts with a dot.
    EXPECT_EQ(QDir(bin).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList {})
        << "the program folder stays as the package left it";

    // A copy of its own in a folder it may write keeps everything beside itself, as before.
    const QString own = makeFolder(QStringLiteral("opt/vazazezaduz"));
    EXPECT_EQ(RunLock::lockFileFor(own), own + QStringLiteral(".vazazezaduz.lock"));
}

// A package upgrade renames a new file over the program: a different file at
// the path; the running file itself, or nothing at the path, is no upgrade.
TEST(ProgramFileReplacedTest, OnlyAnotherFileAtThePathCounts)
{
    // Resolves to the path of the running test binary, which serves as the program that has not
    // been replaced.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    ASSERT_FALSE(self.isEmpty());
    EXPECT_FALSE(programFileReplaced(self));
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("vazazezaduz"));
    ASSERT_TRUE(QFile::copy(self, copy));
    // The copy has the same bytes as the running program and still counts as replaced, so equal
    // content is not what decides.
    EXPECT_TRUE(programFileReplaced(copy));
    EXPECT_FALSE(programFileReplaced(folder.filePath(QStringLiteral("missing"))));
}
} // namespace
} // namespace vz::test
