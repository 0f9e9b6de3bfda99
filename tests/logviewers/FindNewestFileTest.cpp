/*
 * Checks which file of a folder counts as its newest log, and where the two programs keep their
 * logs. Each table case fills a fresh temporary folder through create(), which writes an entry and
 * then dates it through setModified(), and asks FindNewestFile for a bare name. Dated files share
 * one day, so only the time of day tells them apart. LogLocations is tested last: it turns program
 * paths into folders and gives full paths.
 */
#include "logging/viewers/FindNewestFile.h"

#include "logging/viewers/LogLocations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vz {
namespace {

enum class Kind { File, Folder };

struct Entry {
    QString name;
    QTime modified; // local time on 7.3.2013
    Kind kind = Kind::File;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores. An empty expected name means that no file is chosen.
struct NewestCase {
    const char* name;
    QList<Entry> entries;
    QString expected;
    QString extension = QStringLiteral("txt");
};

void setModified(const QString& path, const QDateTime& when)
{
    // ReadWrite keeps the content, where WriteOnly alone would empty the file; setFileTime needs
    // the file open.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime)) << path.toStdString();
}

void create(const QDir& dir, const Entry& entry)
{
    const QString path = dir.filePath(entry.name);
    if (entry.kind == Kind::Folder) {
        ASSERT_TRUE(dir.mkdir(entry.name));
        return; // a folder's time does not matter: folders never count
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("7,2\r\n");
    // Closed before the time is set, as bytes still buffered would be written later and renew the
    // modification time.
    file.close();
    setModified(path, QDateTime(QDate(2013, 3, 7), entry.modified));
}

class FindNewestFileCases : public ::testing::TestWithParam<NewestCase> { };

TEST_P(FindNewestFileCases, ChoosesTheFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QDir dir(temp.path());
    // Created in reverse name order, so creation order cannot stand in for the listing order.
    QList<Entry> entries = GetParam().entries;
    std::reverse(entries.begin(), entries.end());
    for (const Entry& entry : std::as_const(entries)) {
        create(dir, entry);
    }
    EXPECT_EQ(FindNewestFile(GetParam().extension, temp.path()), GetParam().expected);
    EXPECT_EQ(FindNewestFile(GetParam().extension, temp.path() + QLatin1Char('/')), GetParam().expected)
        << "with a trailing delimiter";
}

// Times count in steps of two seconds: 10:00:00 and 10:00:01 share a step, 10:00:02 starts the
// next. So t100002 is newer than t100001 though only one second apart.
const QTime t100000(10, 0, 0), t100001(10, 0, 1), t100002(10, 0, 2), t100004(10, 0, 4), t090000(9, 0, 0);

// Within one step the first listed file wins, and the listing ignores case: a.txt comes before
// B.txt, though B has the lower character code. Folders, hidden files and other endings lose even
// when newer; dtxt fails for want of the dot. The extension * is a plain character, so it does not
// match a.txt.
INSTANTIATE_TEST_SUITE_P(Folders, FindNewestFileCases,
    ::testing::Values(
        NewestCase {"NewestWins", {{QStringLiteral("a.txt"), t100000}, {QStringLiteral("b.txt"), t100004}},
            QStringLiteral("b.txt")},
        NewestCase {"SameTwoSecondStepFirstListedWins",
            {{QStringLiteral("a.txt"), t100000}, {QStringLiteral("b.txt"), t100001}}, QStringLiteral("a.txt")},
        NewestCase {"SameStepEvenWhenTheFirstIsOlder",
            {{QStringLiteral("a.txt"), t100001}, {QStringLiteral("b.txt"), t100000}}, QStringLiteral("a.txt")},
        NewestCase {"NextStepIsNewer", {{QStringLiteral("a.txt"), t100001}, {QStringLiteral("b.txt"), t100002}},
            QStringLiteral("b.txt")},
        NewestCase {"ListedByNameCaseIgnored", {{QStringLiteral("a.txt"), t100001}, {QStringLiteral("B.txt"), t100000}},
            QStringLiteral("a.txt")},
        NewestCase {"OnlyAFolderNamedTxt", {{QStringLiteral("stari.txt"), t100000, Kind::Folder}}, QString()},
        NewestCase {"FolderNewerThanFile",
            {{QStringLiteral("a.txt"), t090000}, {QStringLiteral("z.txt"), t100000, Kind::Folder}},
            QStringLiteral("a.txt")},
        NewestCase {"OtherExtensionIgnored",
            {{QStringLiteral("a.txt"), t090000}, {QStringLiteral("b.log"), t100000},
                {QStringLiteral("c.txt.bak"), t100000}, {QStringLiteral("dtxt"), t100000}},
            QStringLiteral("a.txt")},
        NewestCase {"HiddenFileIgnored", {{QStringLiteral("a.txt"), t090000}, {QStringLiteral(".b.txt"), t100000}},
            QStringLiteral("a.txt")},
        NewestCase {"ExtensionCaseIgnored", {{QStringLiteral("a.txt"), t090000}, {QStringLiteral("LOG.TXT"), t100000}},
            QStringLiteral("LOG.TXT")},
        NewestCase {"EmptyFolder", {}, QString()},
        NewestCase {"BlankExtension", {{QStringLiteral("a.txt"), t090000}}, QString(), QStringLiteral("  ")},
        NewestCase {"EmptyExtension", {{QStringLiteral("a.txt"), t090000}}, QString(), QString()},
        NewestCase {"WildcardIsLiteral", {{QStringLiteral("a.txt"), t090000}}, QString(), QStringLiteral("*")}),
    [](const ::testing::TestParamInfo<NewestCase>& tested) { return std::string(tested.param.name); });

TEST(FindNewestFile, MissingFolderGivesNothing)
{
    QTemporaryDir temp;
    EXPECT_EQ(FindNewestFile(QStringLiteral("txt"), temp.filePath(QStringLiteral("nema"))), QString());
    EXPECT_EQ(FindNewestFile(QStringLiteral("txt"), QString()), QString());
}

TEST(FindNewestFile, SystemEntriesIgnored)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // The pipe's name also ends in .txt, so only its type can rule it out.
    create(QDir(temp.path()), {QStringLiteral("a.txt"), t090000});
    // A pipe made now is newer than the file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.filePath(QStringLiteral("z.txt"))).constData(), 0600), 0);
    EXPECT_EQ(FindNewestFile(QStringLiteral("txt"), temp.path()), QStringLiteral("a.txt"));
}

// The folder lies beside the executable and is named Log for one program, Logs for the other. An
// empty or blank program path must give no folder.
TEST(LogLocations, FoldersBesideThePrograms)
{
    EXPECT_EQ(LogLocations::updaterLogFolder(QStringLiteral("/opt/KNT/Zovarir/Zovarir.exe")),
        QStringLiteral("/opt/KNT/Zovarir/Log"));
    EXPECT_EQ(LogLocations::listografLogFolder(QStringLiteral("/opt/KNT/Listograf/Listograf.exe")),
        QStringLiteral("/opt/KNT/Listograf/Logs"));
    EXPECT_EQ(LogLocations::updaterLogFolder(QString()), QString()) << "no program, no folder";
    EXPECT_EQ(LogLocations::listografLogFolder(QStringLiteral(" ")), QString());
}

// With nothing found the result must be empty, not the folder's own path.
TEST(LogLocations, NewestLogIsAFullPath)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    create(QDir(temp.path()), {QStringLiteral("a.txt"), t090000});
    EXPECT_EQ(LogLocations::newestLog(temp.path()), temp.filePath(QStringLiteral("a.txt")));
    EXPECT_EQ(LogLocations::newestLog(temp.filePath(QStringLiteral("nema"))), QString());
}

} // namespace
} // namespace vz
