#include "InstallTestSupport.h"

#include "common/TestHelpers.h"
#include "logging/Win1250.h"
#include "run/install/ArchiveFuncs.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

struct KindCase {
    const char* url;
    ArchiveKind kind;
};

// Only the file name at the end of the address's path counts: not a folder,
// the host, the query or the fragment.
TEST(GetArchiveKindTest, DecidesByTheLastExtensionInLowerCase)
{
    const KindCase cases[] = {
        {"", ArchiveKind::None},
        {"http://server/paket/dokumenti.zip", ArchiveKind::Zip},
        {"http://server/paket/DOKUMENTI.ZIP", ArchiveKind::Zip},
        {"http://server/paket/baza.7z", ArchiveKind::SevenZip},
        {"http://server/paket/baza.7Z  ", ArchiveKind::SevenZip},
        {"http://server/paket/baza.rar", ArchiveKind::None},
        {"http://server/paket/baza.zip.exe", ArchiveKind::None},
        {"http://server/paket.zip/baza", ArchiveKind::None},
        {"baza", ArchiveKind::None},
        {"http://server/paket/dokumenti.zip?x=1", ArchiveKind::Zip},
        {"http://server/paket/dokumenti.zip#deo", ArchiveKind::Zip},
        {"http://server/paket/dokumenti.7z?v=1.2#a.zip", ArchiveKind::SevenZip},
        {"http://server/v1.7z/pkg", ArchiveKind::None},
        {"http://server/v1.2/knjige", ArchiveKind::None},
        {"http://server/paket/baza?f=a.zip", ArchiveKind::None},
        {"http://server/paket/baza#a.7z", ArchiveKind::None},
        {"http://server/dokumenti.zip/", ArchiveKind::None},
        {"http://server.zip", ArchiveKind::None},
        {"server.zip", ArchiveKind::None},
        {"server.7z?x", ArchiveKind::None},
        {"127.0.0.1:8080/paket/dokumenti.ZIP", ArchiveKind::Zip},
        {"http://server/paket\\dokumenti.zip", ArchiveKind::Zip},
        {"http://server/paket.zip\\dokumenti", ArchiveKind::None},
        {"http://server/računi i paketi/dokumenti šifre.7z", ArchiveKind::SevenZip},
        {"http://server/paket/dokumenti%20novi.zip", ArchiveKind::Zip},
    };
    for (const KindCase& c : cases)
        EXPECT_EQ(GetArchiveKind(QString::fromUtf8(c.url)), c.kind) << c.url;
}

class ExtractArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(log.open(folder.filePath(QStringLiteral("prog")), QStringLiteral("vz")).isEmpty());
        target = folder.filePath(QStringLiteral("outside/docs"));
        ASSERT_TRUE(QDir().mkpath(target));
    }
    QString inTarget(const QString& relative) const { return target + QLatin1Char('/') + relative; }
    QString outside(const QString& relative) const { return folder.filePath(QStringLiteral("outside/") + relative); }
    QStringList leftoverParts() const
    {
        QStringList found;
        for (const QString& dir : {target, inTarget(QStringLiteral("dir"))})
            found += QDir(dir).entryList({QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden);
        return found;
    }

    QTemporaryDir folder;
    FakeClock clock{QDateTime(QDate(2024, 3, 8), QTime(10, 0))};
    RunLog log{clock, serbianRegionalSettings()};
    QString target;
};

TEST_F(ExtractArchiveTest, ZipAnd7zUnpackBelowTheFolderAndReplaceExistingFiles)
{
    const ArchiveContent content = {{QStringLiteral("prazan/"), {}},
                                    {QStringLiteral("readme.txt"), "novi tekst"},
                                    {QStringLiteral("sql/v4/skripta.sql"), QByteArray(70000, 'x')},
                                    {QStringLiteral("Šifarnik.txt"), "ćevap"}};
    for (const bool sevenZip : {false, true}) {
        SCOPED_TRACE(sevenZip ? "7z" : "zip");
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        writeFile(inTarget(QStringLiteral("readme.txt")), "stari tekst");
        QFile::setPermissions(inTarget(QStringLiteral("readme.txt")), QFile::ReadOwner);
        const QString archive = folder.filePath(sevenZip ? QStringLiteral("paket.7z") : QStringLiteral("paket.zip"));
        sevenZip ? write7z(archive, content) : writeZip(archive, content);

        EXPECT_TRUE(ExtractArchive(archive, target, sevenZip ? ArchiveKind::SevenZip : ArchiveKind::Zip, log));
        EXPECT_EQ(readAll(inTarget(QStringLiteral("readme.txt"))), QByteArray("novi tekst"));
        EXPECT_EQ(readAll(inTarget(QStringLiteral("sql/v4/skripta.sql"))), QByteArray(70000, 'x'));
        EXPECT_EQ(readAll(inTarget(QStringLiteral("Šifarnik.txt"))), QByteArray("ćevap"));
        EXPECT_TRUE(QFileInfo(inTarget(QStringLiteral("prazan"))).isDir());
        EXPECT_TRUE(leftoverParts().isEmpty());
    }
    const QString text = runLogFileText(log);
    // Only the ZIP branch writes the extraction line.
    EXPECT_EQ(text.count(QStringLiteral(" - Extract file: ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("8.3.2024 10:00:00 - Extract file: %1; Extract to: %2\r\n")
                                  .arg(folder.filePath(QStringLiteral("paket.zip")), target)));
    EXPECT_TRUE(runLogEntries(log).isEmpty());
}

TEST_F(ExtractArchiveTest, TruncatedZipKeepsTheCompleteEntriesAndNeverTheDamagedOne)
{
    ASSERT_TRUE(QDir().mkpath(inTarget(QStringLiteral("dir"))));
    writeFile(inTarget(QStringLiteral("big.bin")), "prethodna verzija");
    const QString archive = testDataPath(QStringLiteral("install/truncated.zip"));

    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::Zip, log));

    EXPECT_EQ(readAll(inTarget(QStringLiteral("a.txt"))), QByteArray("prvi\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("dir/b.txt"))), QByteArray("drugi\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("big.bin"))), QByteArray("prethodna verzija"));
    EXPECT_FALSE(QFileInfo::exists(inTarget(QStringLiteral("z.txt"))));
    EXPECT_TRUE(leftoverParts().isEmpty()) << leftoverParts().join(QLatin1Char(' ')).toStdString();
    const QString text = runLogFileText(log);
    EXPECT_TRUE(text.contains(QStringLiteral(" - Greška u raspakivanju arhive: %1 ").arg(archive))) << text.toStdString();
    EXPECT_TRUE(runLogEntries(log).isEmpty());
}

TEST_F(ExtractArchiveTest, SevenZipWithADamagedHeaderRaisesAndGivesFalse)
{
    const QString archive = testDataPath(QStringLiteral("install/bad-header.7z"));
    EXPECT_THROW(Extract7zArchive(archive, target), ArchiveError);
    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::SevenZip, log));
    EXPECT_TRUE(QDir(target).isEmpty());
    EXPECT_TRUE(runLogEntries(log).isEmpty());
}

TEST_F(ExtractArchiveTest, EntriesThatLeaveTheFolderAreRefusedAndLogged)
{
    ASSERT_TRUE(QDir().mkpath(outside(QStringLiteral("sub"))));
    const QString archive = testDataPath(QStringLiteral("install/evil.zip"));

    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::Zip, log));

    // The harmless entries around the refused ones are unpacked.
    EXPECT_EQ(readAll(inTarget(QStringLiteral("good.txt"))), QByteArray("dobar\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("sub/inner.txt"))), QByteArray("unutra\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("last.txt"))), QByteArray("poslednji\n"));
    EXPECT_EQ(QFileInfo(inTarget(QStringLiteral("link-in"))).symLinkTarget(), inTarget(QStringLiteral("good.txt")));
    EXPECT_TRUE(QFileInfo(inTarget(QStringLiteral("dirlink"))).isSymLink());
    // Nothing lands outside or through a link.
    for (const QString& path : {outside(QStringLiteral("evil-up.txt")), folder.filePath(QStringLiteral("evil-mid.txt")),
                                outside(QStringLiteral("evil-mid.txt")), outside(QStringLiteral("evil-win.txt")),
                                QStringLiteral("/tmp/vz-evil-abs.txt"), inTarget(QStringLiteral("sub/through.txt")),
                                inTarget(QStringLiteral("link-out")), inTarget(QStringLiteral("link-abs"))}) {
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    }
    EXPECT_EQ(QDir(outside(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({QStringLiteral("docs"), QStringLiteral("sub")}));

    const QStringList entries = runLogEntries(log);
    const QStringList refusedNames = {QStringLiteral("'../evil-up.txt'"),      QStringLiteral("'/tmp/vz-evil-abs.txt'"),
                                      QStringLiteral("'sub/../../evil-mid.txt'"), QStringLiteral("'link-out'"),
                                      QStringLiteral("'link-abs'"),               QStringLiteral("'dirlink/through.txt'")};
    for (const QString& name : refusedNames) {
        EXPECT_EQ(entries.filter(QStringLiteral("Greška|Stavka arhive %1 nije raspakovana: ").arg(name)).size(), 1)
            << name.toStdString() << "\n" << entries.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(entries.size(), 7); // the six above and the Windows-style "..\evil-win.txt"
    EXPECT_TRUE(runLogFileText(log).contains(QStringLiteral("ima stavki van foldera za raspakivanje: 7")));
}

TEST_F(ExtractArchiveTest, UnusableArgumentsAndMissingArchives)
{
    const QString zip = folder.filePath(QStringLiteral("ok.zip"));
    writeZip(zip, {{QStringLiteral("a.txt"), "a"}});

    EXPECT_FALSE(ExtractArchive(QString(), target, ArchiveKind::Zip, log));
    EXPECT_FALSE(ExtractArchive(zip, target, ArchiveKind::None, log));
    EXPECT_FALSE(QFileInfo::exists(inTarget(QStringLiteral("a.txt"))));

    const QString missing = folder.filePath(QStringLiteral("nema.zip"));
    EXPECT_FALSE(ExtractArchive(missing, target, ArchiveKind::Zip, log));
    const QString text = runLogFileText(log);
    EXPECT_FALSE(text.contains(QStringLiteral("Extract file:")));
    EXPECT_EQ(text.count(QStringLiteral(" - Greška u raspakivanju arhive: ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral(" - Greška u raspakivanju arhive: %1 ").arg(missing)));
    EXPECT_FALSE(ExtractArchive(missing, target, ArchiveKind::SevenZip, log));
}

// A package whose documents folder is not set: ZIP and 7z alike count as
// unpacked, say so in the run log and write nothing (not into the working
// folder either), whether or not the archive is there to open.
TEST_F(ExtractArchiveTest, EmptyDocumentsFolderCountsAsUnpackedForZipAnd7z)
{
    struct Case {
        const char* name;
        ArchiveKind kind;
        bool archiveThere;
        QString documents;
    };
    const QList<Case> cases {
        {"zip, empty", ArchiveKind::Zip, true, QString()},
        {"zip, blanks", ArchiveKind::Zip, true, QStringLiteral("  ")},
        {"zip, no archive", ArchiveKind::Zip, false, QString()},
        {"7z, empty", ArchiveKind::SevenZip, true, QString()},
        {"7z, blanks", ArchiveKind::SevenZip, true, QStringLiteral("  ")},
        {"7z, no archive", ArchiveKind::SevenZip, false, QString()},
    };
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clearGrid();
        const QByteArray fileBefore = readAll(log.file()->path());
        const QString archive = folder.filePath(
            c.kind == ArchiveKind::Zip ? QStringLiteral("dokumenti.zip") : QStringLiteral("dokumenti.7z"));
        QFile::remove(archive);
        if (c.archiveThere) {
            const ArchiveContent content {{QStringLiteral("Izvestaji/"), {}}, {QStringLiteral("unutra.txt"), "x"}};
            c.kind == ArchiveKind::Zip ? writeZip(archive, content) : write7z(archive, content);
        }

        EXPECT_TRUE(ExtractArchive(archive, c.documents, c.kind, log));

        EXPECT_EQ(runLogEntries(log), QStringList {QStringLiteral("Greška|Nije definisana putanja za dokumenta")});
        EXPECT_EQ(readAll(log.file()->path()).mid(fileBefore.size()),
            toAnsi(QStringLiteral("8.3.2024 10:00:00 - Greška; Nije definisana putanja za dokumenta\r\n")))
            << "the grid entry's line and nothing else";
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("unutra.txt"))));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Izvestaji"))));
    }
    QDir::setCurrent(working);
}

} // namespace
} // namespace vz::test
