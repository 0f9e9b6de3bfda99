#include "InstallTestSupport.h"

#include "common/TestHelpers.h"
#include "run/RunText.h"
#include "run/install/ArchiveExtractor.h"
#include "run/install/ArchiveFuncs.h"
#include "support/Win1250.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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
    // The address is cut down before the extension is read. "dokumenti.7z?v=1.2#a.zip" loses its
    // fragment and its query, and "dokumenti.7z" decides. Without a slash after the host there is
    // no file name at all, so "server.zip" is a host and gives None. A backslash separates folders
    // like a slash, and blanks at the end are ignored.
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

// lstat looks at the name itself, so a link that leads nowhere still counts as present;
// QFileInfo::exists would follow it and say no. An error of any kind counts as absent.
bool lexists(const QString& path)
{
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Every name below `root` except those below `skip`, links not followed:
// relative name, kind, size and a link's target.
QStringList tree(const QString& root, const QString& skip)
{
    QStringList found;
    // System is needed to list broken links, fifos and devices too. Subdirectories without
    // FollowSymlinks enters real folders only, so a link back to the root cannot make the walk
    // endless.
    QDirIterator it(
        root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash is added so that a neighbour whose name merely starts the same, such as
        // "docs2" beside "docs", is not skipped.
        if (path == skip || path.startsWith(skip + QLatin1Char('/')))
            continue;
        const QFileInfo info = it.fileInfo();
        // The four values go in with a single arg() call, so a "%1" inside a file name is not
        // replaced again. A link is given size 0 because size() would report its target, which may
        // change for other reasons.
        found << QStringLiteral("%1 %2 %3 %4")
                     .arg(path.mid(root.size()),
                         info.isSymLink()   ? QStringLiteral("link")
                             : info.isDir() ? QStringLiteral("dir")
                                            : QStringLiteral("file"),
                         QString::number(info.isSymLink() ? 0 : info.size()),
                         info.isSymLink() ? info.symLinkTarget() : QString());
    }
    // The iterator promises no order, and two lists are compared as a whole.
    found.sort();
    return found;
}

// The links below `root` but those named in `known` that the system resolves
// to a place outside it.
QStringList linksLeadingOut(const QString& root, const QStringList& known)
{
    // realpath gives paths without links, so the root needs the same form. Otherwise a temporary
    // folder reached through a link would make each inner link look as if it led out.
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    QStringList found;
    QDirIterator it(
        root, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink() || known.contains(path.mid(root.size() + 1)))
            continue;
        char resolved[PATH_MAX];
        // The system itself follows the whole chain of links here, so the check does not depend on
        // the extractor's own idea of where a link leads.
        if (::realpath(QFile::encodeName(path).constData(), resolved) == nullptr)
            continue; // leads nowhere
        const QString where = QFile::decodeName(resolved);
        // A link to the root itself is allowed. The added slash keeps "docs2" from passing as a
        // place below "docs".
        if (where != canonicalRoot && !where.startsWith(canonicalRoot + QLatin1Char('/')))
            found << path.mid(root.size() + 1) + QStringLiteral(" -> ") + where;
    }
    return found;
}

// Gives each test a new temporary folder, an open run log with a fixed clock and an empty target.
// The target lies two levels down, in "outside/docs", so an entry that climbs one or two levels
// still lands in the temporary folder, where a test can find it.
class ExtractArchiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // open() returns a text, and an empty one is taken as success.
        ASSERT_TRUE(log.open(folder.filePath(QStringLiteral("prog")), QStringLiteral("vz")).isEmpty());
        target = folder.filePath(QStringLiteral("outside/docs"));
        ASSERT_TRUE(QDir().mkpath(target));
    }
    QString inTarget(const QString& relative) const { return target + QLatin1Char('/') + relative; }
    QString outside(const QString& relative) const { return folder.filePath(QStringLiteral("outside/") + relative); }
    // Files are written under a hidden ".~vz" name before they get their own, so such a name found
    // after unpacking is a remnant. Only the target and its "dir" folder are searched, not deeper
    // ones; a missing "dir" adds nothing.
    QStringList leftoverParts() const
    {
        QStringList found;
        for (const QString& dir : {target, inTarget(QStringLiteral("dir"))})
            found += QDir(dir).entryList({QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden);
        return found;
    }

    // The order of the fields matters: log is built from clock, which must exist before it. As the
    // first field, folder is destroyed last, after the log whose file lies in it.
    QTemporaryDir folder;
    // The fixed time is what lets the tests compare whole log lines beginning with "8.3.2024
    // 10:00:00".
    FakeClock clock {QDateTime(QDate(2024, 3, 8), QTime(10, 0))};
    RunLog log {clock, serbianRegionalSettings()};
    QString target;
};

TEST_F(ExtractArchiveTest, ZipAnd7zUnpackBelowTheFolderAndReplaceExistingFiles)
{
    // A name that ends in a slash is a folder, here an empty one. The 70000 bytes give a file of
    // some size, and "Š" and "ć" test the encoding of names and contents.
    const ArchiveContent content = {{QStringLiteral("prazan/"), {}}, {QStringLiteral("readme.txt"), "novi tekst"},
        {QStringLiteral("sql/v4/skripta.sql"), QByteArray(70000, 'x')}, {QStringLiteral("Šifarnik.txt"), "ćevap"}};
    for (const bool sevenZip : {false, true}) {
        SCOPED_TRACE(sevenZip ? "7z" : "zip");
        // Start from an empty folder, or the 7z round could pass on files that the ZIP round left
        // behind.
        QDir(target).removeRecursively();
        QDir().mkpath(target);
        writeFile(inTarget(QStringLiteral("readme.txt")), "stari tekst");
        // The old file is made read-only: unpacking has to replace it all the same.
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
    // The text covers both rounds, so a count of 1 below means one line for two unpacked archives.
    const QString text = runLogFileText(log);
    // Only the ZIP branch writes the extraction line.
    EXPECT_EQ(text.count(QStringLiteral(" - Extract file: ")), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("8.3.2024 10:00:00 - Extract file: %1; Extract to: %2\r\n")
                                  .arg(folder.filePath(QStringLiteral("paket.zip")), target)));
    // Success leaves the grid empty; the extraction line goes to the log file alone.
    EXPECT_TRUE(runLogEntries(log).isEmpty());
}

TEST_F(ExtractArchiveTest, TruncatedZipKeepsTheCompleteEntriesAndNeverTheDamagedOne)
{
    ASSERT_TRUE(QDir().mkpath(inTarget(QStringLiteral("dir"))));
    // An older version stands where the damaged entry belongs. It has to survive, which is
    // possible only if the new bytes are complete before they take the name.
    writeFile(inTarget(QStringLiteral("big.bin")), "prethodna verzija");
    const QString archive = testDataPath(QStringLiteral("install/truncated.zip"));

    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::Zip, log));

    EXPECT_EQ(readAll(inTarget(QStringLiteral("a.txt"))), QByteArray("prvi\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("dir/b.txt"))), QByteArray("drugi\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("big.bin"))), QByteArray("prethodna verzija"));
    // Unpacking ends at the damage, so no entry beyond it may appear.
    EXPECT_FALSE(QFileInfo::exists(inTarget(QStringLiteral("z.txt"))));
    EXPECT_TRUE(leftoverParts().isEmpty()) << leftoverParts().join(QLatin1Char(' ')).toStdString();
    const QString text = runLogFileText(log);
    EXPECT_TRUE(text.contains(QStringLiteral(" - Greška u raspakivanju arhive: %1 ").arg(archive)))
        << text.toStdString();
    // The failure is written to the log file but not shown in the grid; only refused entries and a
    // missing documents folder appear there.
    EXPECT_TRUE(runLogEntries(log).isEmpty());
}

TEST_F(ExtractArchiveTest, WrongChecksumNeverReplacesTheFile)
{
    writeFile(inTarget(QStringLiteral("a.txt")), "stari");
    const QString archive = testDataPath(QStringLiteral("install/bad-crc.zip"));

    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::Zip, log));

    EXPECT_EQ(readAll(inTarget(QStringLiteral("a.txt"))), QByteArray("stari"));
    EXPECT_TRUE(leftoverParts().isEmpty()) << leftoverParts().join(QLatin1Char(' ')).toStdString();
    const QString text = runLogFileText(log);
    EXPECT_TRUE(text.contains(QStringLiteral(" - Greška u raspakivanju arhive: %1 %2: ZIP bad CRC")
                                  .arg(archive, quotedPath(inTarget(QStringLiteral("a.txt"))))))
        << text.toStdString();
}

TEST_F(ExtractArchiveTest, SevenZipWithADamagedHeaderRaisesAndGivesFalse)
{
    const QString archive = testDataPath(QStringLiteral("install/bad-header.7z"));
    // The same archive is used twice to show the two layers: the inner function raises
    // ArchiveError, while ExtractArchive catches it and returns false.
    EXPECT_THROW(Extract7zArchive(archive, target), ArchiveError);
    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::SevenZip, log));
    EXPECT_TRUE(QDir(target).isEmpty());
    EXPECT_TRUE(runLogEntries(log).isEmpty());
}

TEST_F(ExtractArchiveTest, EntriesThatLeaveTheFolderAreRefusedAndLogged)
{
    // This second folder beside the target is part of the listing expected below.
    ASSERT_TRUE(QDir().mkpath(outside(QStringLiteral("sub"))));
    const QString archive = testDataPath(QStringLiteral("install/evil.zip"));

    // Refused entries do not stop the unpacking, yet they make the result false. A caller must not
    // read false as "nothing was written".
    EXPECT_FALSE(ExtractArchive(archive, target, ArchiveKind::Zip, log));

    // The harmless entries around the refused ones are unpacked.
    EXPECT_EQ(readAll(inTarget(QStringLiteral("good.txt"))), QByteArray("dobar\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("sub/inner.txt"))), QByteArray("unutra\n"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("last.txt"))), QByteArray("poslednji\n"));
    EXPECT_EQ(QFileInfo(inTarget(QStringLiteral("link-in"))).symLinkTarget(), inTarget(QStringLiteral("good.txt")));
    // The link itself stays, since it leads to a place inside the target. Only
    // "dirlink/through.txt", which would be written through it, is refused.
    EXPECT_TRUE(QFileInfo(inTarget(QStringLiteral("dirlink"))).isSymLink());
    // Nothing lands outside or through a link.
    for (const QString& path : {outside(QStringLiteral("evil-up.txt")), folder.filePath(QStringLiteral("evil-mid.txt")),
             outside(QStringLiteral("evil-mid.txt")), outside(QStringLiteral("evil-win.txt")),
             QStringLiteral("/tmp/vz-evil-abs.txt"), inTarget(QStringLiteral("sub/through.txt")),
             inTarget(QStringLiteral("link-out")), inTarget(QStringLiteral("link-abs"))}) {
        // exists() follows links and is false for a broken one, so isSymLink() is asked as well.
        EXPECT_FALSE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
    }
    // The full listing also catches a stray file under a name that is not in the list above.
    EXPECT_EQ(QDir(outside(QString())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList({QStringLiteral("docs"), QStringLiteral("sub")}));

    const QStringList entries = runLogEntries(log);
    const QStringList refusedNames = {QStringLiteral("'../evil-up.txt'"), QStringLiteral("'/tmp/vz-evil-abs.txt'"),
        QStringLiteral("'sub/../../evil-mid.txt'"), QStringLiteral("'link-out'"), QStringLiteral("'link-abs'"),
        QStringLiteral("'dirlink/through.txt'")};
    for (const QString& name : refusedNames) {
        // Exactly one entry per name: a refusal must be neither missing nor reported twice.
        EXPECT_EQ(entries.filter(QStringLiteral("Greška|Stavka arhive %1 nije raspakovana: ").arg(name)).size(), 1)
            << name.toStdString() << "\n"
            << entries.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(entries.size(), 7); // the six above and the Windows-style "..\evil-win.txt"
    // Besides the entry for each item, the log file gets one line with their total.
    EXPECT_TRUE(runLogFileText(log).contains(QStringLiteral("ima stavki van foldera za raspakivanje: 7")));
}

ArchiveItem fileAt(const char* name, const char* content = "")
{
    return {QString::fromUtf8(name), content};
}
ArchiveItem linkAt(const char* name, const char* target)
{
    return linkItem(QString::fromUtf8(name), target);
}
ArchiveItem specialAt(const char* name, ItemKind kind)
{
    return {QString::fromUtf8(name), {}, kind};
}
// The list has to be given in sorted order, because it is compared with the sorted names of the
// refused entries.
QStringList names(const std::vector<const char*>& list)
{
    QStringList result;
    for (const char* name : list)
        result << QString::fromUtf8(name);
    return result;
}

using NamePairs = std::vector<std::pair<const char*, const char*>>;

// One archive with the state of the disk before it and the expected outcome. An empty list of
// refused names also means that unpacking must not raise an error.
struct LinkCase {
    const char* name;
    QList<ArchiveItem> items;
    NamePairs linksOnDisk; // below the target before the unpacking: name, target
    std::vector<const char*> refused; // sorted
    NamePairs contents; // read through the unpacked names afterwards
    // ZIP is skipped where this is false.
    bool zipToo = true; // ZIP holds no fifos and devices
};

TEST_F(ExtractArchiveTest, LinksLeadingOutAreRefusedHoweverTheyGetThere)
{
    // A link is judged by where the system takes it, not by its text. With "a" leading to ".", the
    // text "a/.." looks like the target itself, but the system goes to the target and then one
    // level up, so "b" is refused. In the chain "l1" falls for the same reason and "l2" to "l6"
    // with it; "passwd.txt" stays because, without "l6", it leads nowhere. "z" ends in the target
    // again, yet it leaves it on the way through "out" and is refused.
    const LinkCase cases[] = {
        {"a link through an earlier link", {linkAt("a", "."), linkAt("b", "a/..")}, {}, {"b"}, {}},
        {"a chain of links up to the root",
            {linkAt("l0", "."), linkAt("l1", "l0/.."), linkAt("l2", "l1/.."), linkAt("l3", "l2/.."),
                linkAt("l4", "l3/.."), linkAt("l5", "l4/.."), linkAt("l6", "l5/.."),
                linkAt("passwd.txt", "l6/etc/passwd")},
            {}, {"l1", "l2", "l3", "l4", "l5", "l6"}, {}},
        {"through a link already on disk",
            {linkAt("x", "out/secret.txt"), linkAt("y", "out"), linkAt("z", "./out/../docs"),
                fileAt("out/new.txt", "novo")},
            {{"out", "../secret"}}, {"out/new.txt", "x", "y", "z"}, {}},
        {"out only once a later entry is there",
            {linkAt("kasnije", "sub/later/p"), linkAt("sub/later", "."), fileAt("sub/ok.txt", "ok")},
            {{"sub/p", "../../secret/secret.txt"}}, {"kasnije"}, {{"sub/ok.txt", "ok"}}},
        {"out once a later entry is there, then broken off",
            {linkAt("kasnije", "sub/later/p"), linkAt("sub/later", "."), fileAt("ok.txt", "ok"),
                fileAt("ok.txt/x", "x")},
            {{"sub/p", "../../secret/secret.txt"}}, {"kasnije"}, {{"ok.txt", "ok"}}},
        {"writing through an earlier link",
            {specialAt("sub/", ItemKind::Folder), linkAt("d", "sub"), fileAt("d/x.txt", "x")}, {}, {"d/x.txt"}, {}},
        {"the same name twice",
            {fileAt("n.txt", "prvi"), linkAt("n.txt", "../secret/secret.txt"), linkAt("m", "n.txt"),
                fileAt("m", "drugi")},
            {}, {"n.txt"}, {{"n.txt", "prvi"}, {"m", "drugi"}}},
        {"leading '..' that stays inside",
            {fileAt("d/f.txt", "f"), linkAt("d/e/up", "../../d/f.txt"), linkAt("top", "d/e/up"), linkAt("self", ".")},
            {}, {}, {{"top", "f"}, {"d/e/up", "f"}, {"self/d/f.txt", "f"}}},
        {"fifos and devices",
            {specialAt("cev", ItemKind::Fifo), specialAt("uredjaj", ItemKind::Device), fileAt("ok.txt", "ok")}, {},
            {"cev", "uredjaj"}, {{"ok.txt", "ok"}}, false},
    };
    for (const LinkCase& c : cases) {
        for (const bool sevenZip : {false, true}) {
            if (!sevenZip && !c.zipToo)
                continue;
            SCOPED_TRACE(std::string(c.name) + (sevenZip ? " (7z)" : " (zip)"));
            // This also removes the secret folder and the links of the round before, so each round
            // starts with just what is set up below.
            QDir(outside(QString())).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(target));
            ASSERT_TRUE(QDir().mkpath(outside(QStringLiteral("secret"))));
            writeFile(outside(QStringLiteral("secret/secret.txt")), "tajna");
            // A relative link counts from its own folder: "sub/p" with "../../secret/secret.txt"
            // reaches the secret beside the target. Once "sub/later" leads to ".", "sub/later/p"
            // is the same as "sub/p", and "kasnije", harmless when it was read, leads out. Links
            // therefore need another look after later entries, even when unpacking broke off.
            for (const auto& [name, linkTarget] : c.linksOnDisk) {
                const QString path = inTarget(QString::fromUtf8(name));
                // Links such as "sub/p" need their folder first, as symlink does not create it.
                ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
                ASSERT_EQ(::symlink(linkTarget, QFile::encodeName(path).constData()), 0);
            }
            const QString archive = folder.filePath(sevenZip ? QStringLiteral("veze.7z") : QStringLiteral("veze.zip"));
            QFile::remove(archive);
            writeArchive(archive, c.items, sevenZip);
            // Taken after the archive is written, since the archive lies in the same temporary
            // folder and would otherwise show up as a change.
            const QStringList before = tree(folder.path(), target);

            QStringList refused;
            // ExtractArchive would only give false and log lines; the extractor's callback
            // delivers the plain name of each refused entry.
            ArchiveExtractor extractor(
                archive, sevenZip ? ArchiveExtractor::Format::SevenZip : ArchiveExtractor::Format::Zip);
            const auto extract
                = [&] { extractor.extractAll(target, [&](const QString& name, const QString&) { refused << name; }); };
            // Refusals alone are enough for an ArchiveError, even when the remaining entries were
            // unpacked.
            if (c.refused.empty())
                EXPECT_NO_THROW(extract());
            else
                EXPECT_THROW(extract(), ArchiveError);

            // The order of the reports is not part of the test; a link may be refused only after
            // entries that follow it.
            refused.sort();
            EXPECT_EQ(refused, names(c.refused));
            // Nothing around the target may have changed: no new name, no other size, no link with
            // another target.
            EXPECT_EQ(tree(folder.path(), target), before);
            // Links that the test itself put on disk may lead out, so they are left out of the
            // search.
            QStringList placed;
            for (const auto& onDisk : c.linksOnDisk)
                placed << QString::fromUtf8(onDisk.first);
            EXPECT_EQ(linksLeadingOut(target, placed), QStringList());
            // Reading follows links, so this also shows that the kept ones work. In "the same name
            // twice" the file "m" has to replace the link "m": written through it, "drugi" would
            // end up in "n.txt", which must still hold "prvi".
            for (const auto& [name, content] : c.contents)
                EXPECT_EQ(readAll(inTarget(QString::fromUtf8(name))), QByteArray(content)) << name;
        }
    }
}

// Files wait for a batch before they take their names; the entries still meet
// on disk in their order, and nothing after a failed one is unpacked.
TEST_F(ExtractArchiveTest, AFileOverAFolderBreaksOffBeforeTheEntriesAfterIt)
{
    for (const bool sevenZip : {false, true}) {
        SCOPED_TRACE(sevenZip ? "7z" : "zip");
        // The target itself is removed as well, so unpacking has to create it.
        QDir(target).removeRecursively();
        const QString archive = folder.filePath(sevenZip ? QStringLiteral("red.7z") : QStringLiteral("red.zip"));
        QFile::remove(archive);
        // "a/x" makes "a" a folder, so the later file "a" cannot take that name. "b" was in order
        // before the failure and stays; "a/y" could be written without trouble, so its absence
        // shows that unpacking really stopped.
        writeArchive(
            archive, {fileAt("a/x", "x"), fileAt("b", "b"), fileAt("a", "fajl"), fileAt("a/y", "y")}, sevenZip);

        EXPECT_FALSE(ExtractArchive(archive, target, sevenZip ? ArchiveKind::SevenZip : ArchiveKind::Zip, log));

        EXPECT_EQ(readAll(inTarget(QStringLiteral("a/x"))), QByteArray("x"));
        EXPECT_EQ(readAll(inTarget(QStringLiteral("b"))), QByteArray("b"));
        EXPECT_FALSE(lexists(inTarget(QStringLiteral("a/y"))));
        EXPECT_TRUE(leftoverParts().isEmpty()) << leftoverParts().join(QLatin1Char(' ')).toStdString();
    }
}

// Enough files for several batches to be placed while the next ones unpack:
// the names are still taken in the entries' order (the later of the same name
// wins), and a name that cannot be taken (a file over a folder) stops every
// file after it, whichever batch it waits in, and leaves no hidden part.
TEST_F(ExtractArchiveTest, ManyFilesTakeTheirNamesInOrderAndNoneAfterAFailure)
{
    // "d/prvi.txt" turns "d" into a folder for the failure further down, and "dvaput.txt" gets its
    // first content.
    QList<ArchiveItem> items {{QStringLiteral("d/prvi.txt"), "prvi"}, {QStringLiteral("dvaput.txt"), "1"}};
    for (int i = 0; i < 700; ++i) {
        items.append({QStringLiteral("f%1/n%2.txt").arg(i % 3).arg(i), QByteArray::number(i)});
        // The second "dvaput.txt" comes 452 entries after the first, far enough for the two to
        // fall into different batches; the later content must still win.
        if (i == 450)
            items.append({QStringLiteral("dvaput.txt"), "2"});
    }
    // The failing entry's position is 2 + 700 + 1 = 703, counted from 0. It is kept so that the
    // entry can be taken out again for the run that should succeed.
    const qsizetype failing = items.size();
    items.append({QStringLiteral("d"), "fajl preko foldera"});
    for (int i = 0; i < 400; ++i)
        items.append({QStringLiteral("posle%1/m%2.txt").arg(i % 2).arg(i), QByteArray::number(i)});

    for (const bool sevenZip : {false, true}) {
        for (const bool failed : {false, true}) {
            SCOPED_TRACE(std::string(sevenZip ? "7z" : "zip") + (failed ? ", broken off" : ", whole"));
            // Both runs write the same names, so without this the files of a whole run would be
            // found after a broken one.
            QDir(target).removeRecursively();
            const QString archive
                = folder.filePath(sevenZip ? QStringLiteral("mnogo.7z") : QStringLiteral("mnogo.zip"));
            QFile::remove(archive);
            QList<ArchiveItem> written = items;
            if (!failed)
                written.removeAt(failing);
            writeArchive(archive, written, sevenZip);

            EXPECT_EQ(
                ExtractArchive(archive, target, sevenZip ? ArchiveKind::SevenZip : ArchiveKind::Zip, log), !failed);

            // These files come before the failing entry, so they must be complete in both runs.
            // ASSERT ends the test at the first wrong one instead of giving hundreds of messages.
            for (int i = 0; i < 700; ++i) {
                ASSERT_EQ(readAll(inTarget(QStringLiteral("f%1/n%2.txt").arg(i % 3).arg(i))), QByteArray::number(i))
                    << i;
            }
            EXPECT_EQ(readAll(inTarget(QStringLiteral("dvaput.txt"))), QByteArray("2"));
            EXPECT_EQ(readAll(inTarget(QStringLiteral("d/prvi.txt"))), QByteArray("prvi"));
            int after = 0;
            // The files after the failing entry are counted by name alone; a link or an empty file
            // would count too.
            for (int i = 0; i < 400; ++i)
                after += lexists(inTarget(QStringLiteral("posle%1/m%2.txt").arg(i % 2).arg(i))) ? 1 : 0;
            EXPECT_EQ(after, failed ? 0 : 400);
            // Searches all levels, unlike leftoverParts(), because the files lie in several
            // folders.
            QDirIterator parts(target, {QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden | QDir::System,
                QDirIterator::Subdirectories);
            // The text after << is evaluated only when the check fails, so next() is not called
            // when there is nothing to give.
            EXPECT_FALSE(parts.hasNext()) << parts.next().toStdString();
        }
    }
}

// A package that turns a file into a folder: the folder entry takes the
// place of the file, one on disk before or one earlier in the same archive.
// ZIP only: a 7z lists its folders after the files with data.
TEST_F(ExtractArchiveTest, AFolderEntryTakesThePlaceOfAFileOfItsName)
{
    writeFile(inTarget(QStringLiteral("Izvestaji")), "stari fajl");
    const QString archive = folder.filePath(QStringLiteral("folder.zip"));
    writeArchive(archive,
        {{QStringLiteral("Izvestaji/"), {}, ItemKind::Folder}, {QStringLiteral("Izvestaji/a.txt"), "a"},
            {QStringLiteral("b"), "fajl"}, {QStringLiteral("b/"), {}, ItemKind::Folder},
            {QStringLiteral("b/c.txt"), "c"}},
        false);

    EXPECT_TRUE(ExtractArchive(archive, target, ArchiveKind::Zip, log));

    EXPECT_EQ(readAll(inTarget(QStringLiteral("Izvestaji/a.txt"))), QByteArray("a"));
    EXPECT_EQ(readAll(inTarget(QStringLiteral("b/c.txt"))), QByteArray("c"));
    EXPECT_TRUE(leftoverParts().isEmpty());
}

// Folder entries before their files as Info-ZIP writes them, a folder at
// depth 1,000 with a chain of links at its bottom and links through the
// chain: unpacked as a flat archive is, the folders with their stored times,
// and the one link that climbs out still refused.
TEST_F(ExtractArchiveTest, DeepFoldersAndChainsOfLinksUnpackAsFlatOnesDo)
{
    constexpr int Depth = 1000;
    constexpr int Chain = 30;
    QString deep;
    for (int i = 0; i < Depth; ++i)
        deep += QStringLiteral("d/");
    QList<ArchiveItem> items;
    for (int i = 0; i < 10; ++i) {
        items.append({QStringLiteral("f%1/").arg(i), {}, ItemKind::Folder});
        items.append({QStringLiteral("f%1/a.txt").arg(i), QByteArray::number(i)});
        items.append({QStringLiteral("f%1/b/").arg(i), {}, ItemKind::Folder});
        items.append({QStringLiteral("f%1/b/c.txt").arg(i), QByteArray::number(i)});
    }
    items.append({deep, {}, ItemKind::Folder});
    items.append({deep + QStringLiteral("dno.txt"), "dno"});
    items.append(linkItem(deep + QStringLiteral("l0"), "."));
    for (int i = 1; i <= Chain; ++i)
        items.append(linkItem(deep + QStringLiteral("l%1").arg(i), QByteArray("l") + QByteArray::number(i - 1)));
    for (int i = 0; i < 100; ++i) {
        items.append({deep + QStringLiteral("e%1/").arg(i), {}, ItemKind::Folder});
        items.append(linkItem(deep + QStringLiteral("m%1").arg(i), "l30/dno.txt"));
    }
    QByteArray up;
    for (int i = 0; i <= Depth; ++i)
        up += "../";
    items.append(linkItem(deep + QStringLiteral("van"), up + "secret/secret.txt"));

    for (const bool sevenZip : {false, true}) {
        SCOPED_TRACE(sevenZip ? "7z" : "zip");
        QDir(target).removeRecursively();
        const QString archive = folder.filePath(sevenZip ? QStringLiteral("duboko.7z") : QStringLiteral("duboko.zip"));
        QFile::remove(archive);
        writeArchive(archive, items, sevenZip);
        QStringList refused;
        ArchiveExtractor extractor(
            archive, sevenZip ? ArchiveExtractor::Format::SevenZip : ArchiveExtractor::Format::Zip);
        EXPECT_THROW(
            extractor.extractAll(target, [&](const QString& name, const QString&) { refused << name; }), ArchiveError);

        EXPECT_EQ(refused, QStringList {deep + QStringLiteral("van")});
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(readAll(inTarget(QStringLiteral("f%1/b/c.txt").arg(i))), QByteArray::number(i));
            EXPECT_EQ(
                QFileInfo(inTarget(QStringLiteral("f%1/b").arg(i))).lastModified().toSecsSinceEpoch(), 1709900000);
            EXPECT_EQ(QFileInfo(inTarget(QStringLiteral("f%1").arg(i))).lastModified().toSecsSinceEpoch(), 1709900000);
        }
        EXPECT_EQ(readAll(inTarget(deep + QStringLiteral("m99"))), QByteArray("dno"));
        EXPECT_TRUE(QFileInfo(inTarget(deep + QStringLiteral("e99"))).isDir());
        EXPECT_FALSE(lexists(inTarget(deep + QStringLiteral("van"))));
        EXPECT_EQ(linksLeadingOut(target, {}), QStringList());
        QDirIterator parts(
            target, {QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        EXPECT_FALSE(parts.hasNext()) << parts.next().toStdString();
    }
}

// The broken and hostile packages kept for the tests and the fuzzing seeds:
// whether they unpack or not, nothing lands outside the folder, no link made
// leads out, and no hidden part is left.
TEST_F(ExtractArchiveTest, HostileAndFuzzedPackagesLeaveNothingOutsideOrHalfDone)
{
    QStringList packages;
    for (const QString& dir :
        {testDataPath(QStringLiteral("install")), testDataPath(QStringLiteral("../../fuzz/seeds/Archive"))}) {
        for (const QString& name : QDir(dir).entryList({QStringLiteral("*.zip"), QStringLiteral("*.7z")}, QDir::Files))
            packages << dir + QLatin1Char('/') + name;
    }
    ASSERT_GE(packages.size(), 7);
    for (const QString& package : std::as_const(packages)) {
        SCOPED_TRACE(package.toStdString());
        QDir(target).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(target));
        // The run log below the same folder grows; it is not what is looked for.
        const auto outsideTarget = [&] {
            QStringList found = tree(folder.path(), target);
            found.removeIf([](const QString& line) { return line.startsWith(QLatin1String("/prog/Log/")); });
            return found;
        };
        const QStringList before = outsideTarget();
        ExtractArchive(package, target, GetArchiveKind(package), log);
        EXPECT_EQ(outsideTarget(), before);
        EXPECT_EQ(linksLeadingOut(target, {}), QStringList());
        QDirIterator parts(
            target, {QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        EXPECT_FALSE(parts.hasNext()) << parts.next().toStdString();
    }
}

TEST_F(ExtractArchiveTest, FullDiskFailsTheEntryAndLeavesNoPartOfIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount the small file system";
    const SmallFileSystem small(target, 1 << 20);
    ASSERT_TRUE(small.mounted()) << small.error().toStdString();
    const QByteArray big = randomBytes(3 << 20);
    for (const bool sevenZip : {false, true}) {
        SCOPED_TRACE(sevenZip ? "7z" : "zip");
        for (const QString& name : QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QDir(inTarget(name)).removeRecursively() || QFile::remove(inTarget(name));
        const QString archive = folder.filePath(sevenZip ? QStringLiteral("veliki.7z") : QStringLiteral("veliki.zip"));
        writeArchive(
            archive, {{QStringLiteral("mali.txt"), "mali"}, {QStringLiteral("dir/veliki.bin"), big}}, sevenZip);

        EXPECT_FALSE(ExtractArchive(archive, target, sevenZip ? ArchiveKind::SevenZip : ArchiveKind::Zip, log));

        EXPECT_EQ(readAll(inTarget(QStringLiteral("mali.txt"))), QByteArray("mali"));
        EXPECT_FALSE(lexists(inTarget(QStringLiteral("dir/veliki.bin"))));
        EXPECT_TRUE(leftoverParts().isEmpty()) << leftoverParts().join(QLatin1Char(' ')).toStdString();
        const QString text = runLogFileText(log);
        EXPECT_TRUE(text.contains(
            QStringLiteral(" - Greška u raspakivanju arhive: %1 Fajl %2 nije raspakovan: %3\r\n")
                .arg(archive, quotedPath(inTarget(QStringLiteral("dir/veliki.bin"))), SysErrorText(ENOSPC))))
            << text.toStdString();
    }
}

TEST_F(ExtractArchiveTest, UnusableArgumentsAndMissingArchives)
{
    // The archive is good and holds a file, so each failure below comes from the arguments.
    const QString zip = folder.filePath(QStringLiteral("ok.zip"));
    writeZip(zip, {{QStringLiteral("a.txt"), "a"}});

    EXPECT_FALSE(ExtractArchive(QString(), target, ArchiveKind::Zip, log));
    EXPECT_FALSE(ExtractArchive(zip, target, ArchiveKind::None, log));
    EXPECT_FALSE(QFileInfo::exists(inTarget(QStringLiteral("a.txt"))));

    const QString missing = folder.filePath(QStringLiteral("nema.zip"));
    EXPECT_FALSE(ExtractArchive(missing, target, ArchiveKind::Zip, log));
    const QString text = runLogFileText(log);
    // The extraction line is written only once the archive could be opened, so a missing ZIP
    // leaves the error line alone.
    EXPECT_FALSE(text.contains(QStringLiteral("Extract file:")));
    // One line for three calls: the empty archive name and the kind None give false without a word
    // in the log. The 7z call below comes after the text was read and does not count.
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
        // When this is false the archive is absent, and the result must still be true: the folder
        // is looked at before the archive is opened.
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
    // An empty path could end up meaning the working folder. It is moved into the temporary one,
    // where the last two checks of each round would find anything unpacked by mistake.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The grid is compared as a whole in each round, so the entry of the round before has to
        // go.
        log.clearGrid();
        // The log file is not emptied between rounds; its earlier bytes are kept so that only what
        // this round added is compared.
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
        // The file is compared byte for byte, so the expected line is converted to the log's ANSI
        // encoding, where "š" takes one byte and not two as in UTF-8.
        EXPECT_EQ(readAll(log.file()->path()).mid(fileBefore.size()),
            toAnsi(QStringLiteral("8.3.2024 10:00:00 - Greška; Nije definisana putanja za dokumenta\r\n")))
            << "the grid entry's line and nothing else";
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("unutra.txt"))));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Izvestaji"))));
    }
    // The working folder belongs to the whole process; it is put back before the temporary folder
    // is deleted and other tests run.
    QDir::setCurrent(working);
}

} // namespace
} // namespace vz::test
