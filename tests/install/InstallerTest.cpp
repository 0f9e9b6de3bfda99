/*
 * Runs Installer from end to end against a local HTTP server, a MODUL table and real folders, then
 * checks what is left on disk, in the database, in the run log, in the remote messages and in the
 * page's status rows. InstallerTest holds the shared state: its helpers fill the inventory and the
 * update list, and installer() builds an Installer over that state, so both lists must be filled
 * before InstallUpdates runs. Tests that loop over cases clear the lists, captions and log
 * themselves between passes. PatchInstallTest adds a module pair and the patch between them, while
 * serveRanged scripts a server that breaks off and answers ranges in different ways for the resume
 * tests.
 */
#include "InstallTestSupport.h"

#include "common/http/TestHttpServer.h"
#include "config/ConfigFixture.h"
#include "config/Parameters.h"
#include "platform/http/PlainHttpClient.h"
#include "run/RunState.h"
#include "run/install/Installer.h"
#include "run/install/PartialDownload.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vz::test {
namespace {

// toHex gives lower-case digits. DigestDecidesWhetherTheDownloadIsInstalled passes the same value
// through toUpper, so the installer has to accept a digest in either case.
QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// The update list and view.captions run in parallel: entry i of UpdProgInfoList is described by
// captions[i], and the same index comes back as the key in view.statuses. Whoever clears one must
// clear the other, or log lines and statuses would name the wrong module.
class InstallerTest : public ConfigFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first because the folder, database and settings used below and in
        // the helpers are its work. log.open returns an error text, so an empty string means the
        // log file is open.
        ConfigFixture::SetUp();
        ASSERT_TRUE(log.open(folder.filePath(QStringLiteral("prog")), QStringLiteral("vz")).isEmpty());
        tempFolder = makeFolder(QStringLiteral("tmp"));
    }

    // An installed program module and its MODUL row.
    QString addProgram(int id, const QString& relative, const QByteArray& content = "stara verzija")
    {
        const QString path = makeFile(relative, content);
        addModule(id, path, QStringLiteral("1.0.0.1"));
        state.offer.LocalProgInfoList.append({path, id, StrToSimpleVersion(QStringLiteral("1.0.0.1")), NoDate});
        return path;
    }
    QString addDocuments()
    {
        const QString docs = makeFolder(QStringLiteral("Dokumenti"));
        addModule(ModuleId::ConfigDatabase, docs, QStringLiteral("4.0.0.1"));
        state.offer.LocalProgInfoList.append({docs, ModuleId::ConfigDatabase, {}, NoDate});
        return docs;
    }
    // An update list entry whose file the server offers at `path`.
    void offer(int id, const QString& caption, const QString& path, const QByteArray& body, const QString& digest = {})
    {
        // The file is put on the server before the entry that points to it. Tests that need a
        // missing or a scripted file call addEntry directly instead. An empty digest means the
        // record names none, which the default options accept.
        server.setFile(path, body);
        addEntry(id, caption, server.url(path), digest);
    }
    void addEntry(int id, const QString& caption, const QString& url, const QString& digest = {})
    {
        auto info = std::make_unique<TUpdateInfo>();
        info->Modul = id;
        info->Version = StrToSimpleVersion(QStringLiteral("4.2.0.%1").arg(100 + id));
        info->URL = url;
        info->sha256 = digest;
        state.offer.UpdProgInfoList.push_back(std::move(info));
        view.captions << caption;
    }
    // Builds a new Installer for each call, so nothing passes from one run to the next except what
    // lies in the fixture, on disk or behind a pointer in the options. An empty tempFolder is
    // replaced by the fixture's own, which lets a test set another option by writing {QString(),
    // true}. The callbacks capture the fixture, so the Installer must not outlive the test.
    Installer installer(InstallOptions options = {})
    {
        if (options.tempFolder.isEmpty())
            options.tempFolder = tempFolder;
        return Installer(
            state, log, *dm, *settings, view, [] { return std::make_unique<PlainHttpClient>(); },
            [this](const QString& text) { remote << text; }, options);
    }
    // Reads the row back from the CONFIG database instead of trusting the installer's return
    // value, so an unwritten version shows up as the old text.
    QString version(int id) const
    {
        return QueryScalar(&dm->DBConfig, QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID=%1").arg(id), 0, regional);
    }
    // The pattern needs a dot after ".tmp", so it finds downloads that carry their address's
    // extension, such as "~1A2B.tmp.exe". A bare "~1A2B.tmp" does not match, and the search does
    // not go down into the folder of partial downloads.
    QStringList downloads() const { return QDir(tempFolder).entryList({QStringLiteral("~*.tmp.*")}, QDir::Files); }
    QStringList entries() const { return runLogEntries(log); }
    // Only the file version is set; the other fields keep the builder's defaults. The self-update
    // tests need a real version resource because the installer compares the downloaded file's
    // version with that of the running program.
    static QByteArray newSelf(pe::VersionParts version)
    {
        pe::PeOptions options;
        options.fileVersion = version;
        return pe::buildPe(options);
    }

    // The fixed time makes log lines predictable, for example "8.3.2024 10:00:00 - GetFiles". The
    // clock must stay declared above the log: members are initialised in declaration order, and
    // the log is built from it.
    FakeClock clock {QDateTime(QDate(2024, 3, 8), QTime(10, 0))};
    RunLog log {clock, serbianRegionalSettings()};
    // Input and output at once. Tests fill the offer and the start flags, and the installer writes
    // PokreniUpdater, DownloadListIndex and NewVazaZezaduz back into it.
    RunState state;
    RecordingInstallView view;
    TestHttpServer server;
    // Collects the messages passed to the installer's reporting callback, in order. A test that
    // expects silence there checks that this list is empty.
    QStringList remote;
    QString tempFolder;
};

TEST_F(InstallerTest, ProgramFileIsReplacedAndPackageUnpacked)
{
    const QString program = addProgram(14, QStringLiteral("Listograf/Listograf.exe"));
    // An older backup already lies under the backup's name. After the run that name must hold
    // "stara verzija", which proves that the backup is replaced and not merely created when
    // absent.
    makeFile(QStringLiteral("Listograf/Listograf.old"), "pretprosla verzija");
    const QString docs = addDocuments();
    QByteArray package;
    {
        const QString zip = folder.filePath(QStringLiteral("paket.zip"));
        writeZip(zip, {{QStringLiteral("sql/update.sql"), "ALTER TABLE"}});
        package = readAll(zip);
    }
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/files/Listograf.exe"), "nova verzija");
    // The package is offered under 99, the same id addDocuments put into the inventory, and that
    // entry's folder is where it gets unpacked.
    offer(99, QStringLiteral("Dokumenti"), QStringLiteral("/files/dokumenti.zip"), package);

    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), QByteArray("nova verzija"));
    EXPECT_EQ(readAll(folder.filePath(QStringLiteral("Listograf/Listograf.old"))), QByteArray("stara verzija"));
    // The backup is the old file, so comparing the two shows that the new file took over the old
    // one's execute permission, whatever makeFile happened to give it.
    EXPECT_TRUE(QFileInfo(program).isExecutable()
        == QFileInfo(folder.filePath(QStringLiteral("Listograf/Listograf.old"))).isExecutable());
    EXPECT_EQ(readAll(docs + QStringLiteral("/sql/update.sql")), QByteArray("ALTER TABLE"));
    // This flag is raised by the unpacked package. PackageKindFollowsTheLocationsExtension shows
    // that it stays down when the unpacking fails.
    EXPECT_TRUE(state.PokreniUpdater);
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
    EXPECT_EQ(version(99), QStringLiteral("4.0.0.1")); // a package writes no version here
    EXPECT_EQ(remote, QStringList {QStringLiteral("New version: updated modulid: 14, new version: 4.2.0.114")});
    EXPECT_EQ(entries(),
        QStringList({QStringLiteral("OK|Preuzet fajl: Listograf"), QStringLiteral("OK|Preuzet fajl: Dokumenti")}));
    // A module that succeeds gets no status text, so an empty map means that no row was marked as
    // failed or skipped.
    EXPECT_TRUE(view.statuses.isEmpty());
    // The index is zero-based and ends at the last of the two entries.
    EXPECT_EQ(state.DownloadListIndex, 1);
    // The body "nova verzija" is 12 bytes long, hence "begin 12" and "end 12". The package follows
    // with its own size, so the bar starts anew for each file.
    EXPECT_EQ(view.progress,
        QStringList({QStringLiteral("begin 12"), QStringLiteral("end 12"),
            QStringLiteral("begin %1").arg(package.size()), QStringLiteral("end %1").arg(package.size())}));
    // What was installed or unpacked leaves the temporary folder.
    EXPECT_EQ(downloads(), QStringList {});
    const QString text = runLogFileText(log);
    EXPECT_TRUE(text.contains(QStringLiteral("8.3.2024 10:00:00 - GetFiles\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("; Extract to: %1\r\n").arg(docs)));
}

// sevenZip says what the bytes really are, while urlName says what the address claims. Keeping the
// two apart lets a case make them disagree.
struct PackageCase {
    const char* urlName;
    bool sevenZip;
    bool unpacked;
};

// The extension alone picks the unpacker, without regard to letter case, so "DOKUMENTI.ZIP" works.
// The last case serves ZIP bytes under the name "baza.7z": the 7z reader is chosen and fails,
// which proves that the content is not probed. A ".rar" fails in the same way. None of these
// failures stops the run, since InstallUpdates returns true in each case.
TEST_F(InstallerTest, PackageKindFollowsTheLocationsExtension)
{
    const QString docs = addDocuments();
    const PackageCase cases[] = {
        {"DOKUMENTI.ZIP", false, true}, {"baza.7z", true, true}, {"baza.rar", false, false}, {"baza.7z", false, false}};
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.urlName);
        // An emptied documents folder makes the existence check below speak for this case alone;
        // r1.lst from the previous pass would otherwise still be there.
        QDir(docs).removeRecursively();
        QDir().mkpath(docs);
        state.offer.UpdProgInfoList.clear();
        view.captions.clear();
        // The installer raises this flag and the test has to lower it, or the third case would
        // inherit true from the second.
        state.PokreniUpdater = false;
        log.clearGrid();
        const QString archive = folder.filePath(QStringLiteral("paket"));
        QFile::remove(archive);
        // The archive is written to a file named "paket" without an extension and gets its public
        // name only when it is served, so the local name cannot influence the result.
        c.sevenZip ? write7z(archive, {{QStringLiteral("izvestaji/r1.lst"), "R1"}})
                   : writeZip(archive, {{QStringLiteral("izvestaji/r1.lst"), "R1"}});
        offer(100, QStringLiteral("Dokumenti"), QStringLiteral("/p/") + QString::fromUtf8(c.urlName), readAll(archive));
        // Module 100 has no inventory row of its own; its package goes to the documents folder of 99.
        state.offer.LocalProgInfoList.append({docs, ModuleId::BusinessDatabase, {}, NoDate});

        EXPECT_TRUE(installer().InstallUpdates());

        EXPECT_EQ(state.PokreniUpdater, c.unpacked);
        EXPECT_EQ(QFileInfo::exists(docs + QStringLiteral("/izvestaji/r1.lst")), c.unpacked);
        // The download itself succeeds in every case, so the OK line stays. A refused package adds
        // the unpacking error as a second line instead of replacing the first.
        QStringList expected {QStringLiteral("OK|Preuzet fajl: Dokumenti")};
        if (!c.unpacked)
            expected << QStringLiteral("Greška|Greška u raspakivanju fajla.");
        EXPECT_EQ(entries(), expected);
        // Takes back the entry appended in this pass, so that the inventory again holds only the
        // documents entry from addDocuments when the next case starts.
        state.offer.LocalProgInfoList.removeLast();
    }
}

// Three modules fail or succeed independently: the first address answers 404, the second breaks
// off half way, the third is good. A failed download marks its own row and the loop moves on, so
// the return value is still true. Compare
// ReadOnlyFolderBreaksTheInstallationOffAndLeavesTheFileAlone, where a failure while putting the
// file in place ends the run.
TEST_F(InstallerTest, FailedDownloadsMarkTheirRowsAndTheRunGoesOn)
{
    const QString missing = addProgram(14, QStringLiteral("a/Listograf.exe"));
    const QString dropped = addProgram(50, QStringLiteral("b/Zovarir.exe"));
    const QString good = addProgram(60, QStringLiteral("c/Fibs.exe"));
    addEntry(14, QStringLiteral("Listograf"), server.url(QStringLiteral("/nema/Listograf.exe")));
    TestHttpServer::Reply halfway;
    // The connection closes after 100000 of the 200000 bytes, so the client sees an answer shorter
    // than announced. A truncated body must count as a failure even though the server had begun to
    // answer normally.
    halfway.body = QByteArray(200000, 'n');
    halfway.dropAfterBytes = 100000;
    server.setReply(QStringLiteral("/Zovarir.exe"), halfway);
    addEntry(50, QStringLiteral("Zovarir"), server.url(QStringLiteral("/Zovarir.exe")));
    offer(60, QStringLiteral("Fibs"), QStringLiteral("/Fibs.exe"), "nova verzija");

    EXPECT_TRUE(installer().InstallUpdates());

    // The map is compared whole: rows 0 and 1 carry the error and row 2 must be absent, not merely
    // free of an error text.
    EXPECT_EQ(view.statuses, (QMap<int, QString> {{0, QStringLiteral("Greška")}, {1, QStringLiteral("Greška")}}));
    EXPECT_EQ(readAll(missing), QByteArray("stara verzija"));
    EXPECT_EQ(readAll(dropped), QByteArray("stara verzija"));
    // The backup is made only once a complete download is about to replace the file. An .old here
    // would mean that the installation had begun on a truncated one.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("b/Zovarir.old"))));
    EXPECT_EQ(readAll(good), QByteArray("nova verzija"));
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(version(50), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(version(60), QStringLiteral("4.2.0.160"));
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(all.at(0).startsWith(QStringLiteral("Greška|Greška u preuzimanju sa lokacije %1 ")
                                         .arg(server.url(QStringLiteral("/nema/Listograf.exe")))));
    EXPECT_TRUE(all.at(0).contains(QStringLiteral("404")));
    EXPECT_TRUE(all.at(1).startsWith(
        QStringLiteral("Greška|Greška u preuzimanju sa lokacije %1 ").arg(server.url(QStringLiteral("/Zovarir.exe")))));
    EXPECT_EQ(all.at(2), QStringLiteral("OK|Preuzet fajl: Fibs"));
    // No part of a failed download is left behind, and the installed one went.
    EXPECT_EQ(downloads(), QStringList {});
}

// required becomes the option that demands a digest for every record; installed is the expected
// outcome, from which the loop derives the file, version, status and log.
struct DigestCase {
    const char* name;
    QByteArray digest;
    bool required;
    bool installed;
};

// A digest that is present must match even when none is demanded, and a missing digest is refused
// only when the option demands one. The first case gives its digest in upper case to show that
// letter case does not count.
TEST_F(InstallerTest, DigestDecidesWhetherTheDownloadIsInstalled)
{
    const QByteArray body = "nova verzija";
    const DigestCase cases[] = {
        {"matching", sha256(body).toUpper(), true, true},
        {"none given", {}, false, true},
        {"wrong", sha256("druga verzija"), false, false},
        {"none given but required", {}, true, false},
    };
    for (const DigestCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.offer.UpdProgInfoList.clear();
        state.offer.LocalProgInfoList.clear();
        view.captions.clear();
        view.statuses.clear();
        log.clearGrid();
        // addProgram inserts module 14 again in each pass, so the row of the previous one has to
        // go first. It also brings the version back to 1.0.0.1.
        db->exec(QStringLiteral("DELETE FROM MODUL"));
        QDir(folder.filePath(QStringLiteral("d"))).removeRecursively();
        const QString program = addProgram(14, QStringLiteral("d/Listograf.exe"));
        offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), body, QString::fromLatin1(c.digest));

        // The first field is the temporary folder, left empty so that installer() fills in the
        // fixture's; the second demands a digest.
        EXPECT_TRUE(installer({QString(), c.required}).InstallUpdates());

        EXPECT_EQ(readAll(program), c.installed ? body : QByteArray("stara verzija"));
        EXPECT_EQ(version(14), c.installed ? QStringLiteral("4.2.0.114") : QStringLiteral("1.0.0.1"));
        // value(0) gives an empty string when the row has no status, which is what an installed
        // module leaves.
        EXPECT_EQ(view.statuses.value(0), c.installed ? QString() : QStringLiteral("Greška"));
        const QStringList all = entries();
        // A refused download logs its error in place of the usual "Preuzet fajl" line, so there is
        // one entry whether the module was installed or not.
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all.at(0).startsWith(QStringLiteral("Greška|")), !c.installed) << all.at(0).toStdString();
        EXPECT_EQ(all.at(0).contains(QStringLiteral("SHA256")), !c.installed);
    }
}

// A record of a signed description is installed only with its digest,
// whatever RequireDigest says: the signature then covers every byte installed.
TEST_F(InstallerTest, SignedRecordWithoutADigestIsNotInstalled)
{
    const QString program = addProgram(14, QStringLiteral("s/Listograf.exe"));
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
    // The flag is set after offer() because the helper has no parameter for it. No digest was
    // passed and the options do not demand one, so the signature alone must cause the refusal.
    state.offer.UpdProgInfoList.back()->isSigned = true;

    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), QByteArray("stara verzija"));
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(view.statuses.value(0), QStringLiteral("Greška"));
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 1);
    // The temporary name is random hexadecimal, so the message is matched with a pattern. The
    // folder's path is escaped because it may contain characters that mean something in a regular
    // expression, and the anchors make sure that nothing precedes or follows the message.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Greška\\|Potpisan opis ažuriranja nema SHA256 zapis za modul 14; "
                                                  "fajl '%1/~[0-9A-F]+\\.tmp\\.exe' nije instaliran$")
                                       .arg(QRegularExpression::escape(tempFolder)))
                    .match(all.at(0))
                    .hasMatch())
        << all.at(0).toStdString();
    EXPECT_EQ(downloads(), QStringList {}) << "the refused download is deleted";
}

// The new file is fetched but cannot be put into its folder. Unlike a failed download, this ends
// the whole run: InstallUpdates returns false and the second module is not even requested. The old
// file, its version and the absence of a backup show that nothing had been changed before the
// failure.
TEST_F(InstallerTest, ReadOnlyFolderBreaksTheInstallationOffAndLeavesTheFileAlone)
{
    const QString locked = addProgram(14, QStringLiteral("ro/Listograf.exe"));
    const QString later = addProgram(60, QStringLiteral("rw/Fibs.exe"));
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
    offer(60, QStringLiteral("Fibs"), QStringLiteral("/Fibs.exe"), "nova verzija");
    // The guard comes after addProgram, which still has to create the file in that folder. It
    // lives until the end of the test, so the checks below see the folder while it is still
    // locked.
    const Unchangeable guard(folder.filePath(QStringLiteral("ro")));
    ASSERT_TRUE(guard.active());

    EXPECT_FALSE(installer().InstallUpdates());

    EXPECT_EQ(readAll(locked), QByteArray("stara verzija"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("ro/Listograf.old"))));
    EXPECT_EQ(readAll(later), QByteArray("stara verzija"));
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    EXPECT_TRUE(remote.isEmpty());
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(all.at(0), QStringLiteral("OK|Preuzet fajl: Listograf"));
    EXPECT_TRUE(all.at(1).startsWith(QStringLiteral("Greška|Greška u kopiranju fajla '%1/~").arg(tempFolder)));
    EXPECT_EQ(all.at(2), QStringLiteral("Greška|Ažuriranje će biti prekinuto zbog grešaka"));
    // No request for the second file proves that the run stopped at the first module, and did not
    // just fail to install the second.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/Fibs.exe")).size(), 0);
    // The file that could not be installed stays, under the temporary name and the URL's extension, to be inspected.
    const QStringList files = downloads();
    // The file stays here because the installation failed after a good download. A download
    // refused for its digest is deleted instead, as SignedRecordWithoutADigestIsNotInstalled
    // checks.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.first().contains(QRegularExpression(QStringLiteral("^~[0-9A-F]+\\.tmp\\.exe$"))))
        << files.first().toStdString();
}

TEST_F(InstallerTest, BackupThatCannotBeMadeStillLetsTheNewFileIn)
{
    const QString program = addProgram(14, QStringLiteral("p/Listograf.exe"));
    const QString backup = folder.filePath(QStringLiteral("p/Listograf.old"));
    // Creating a file below "Listograf.old" makes the backup's name a folder with content, which a
    // file cannot replace. That blocks the backup while the program file itself stays replaceable.
    makeFile(QStringLiteral("p/Listograf.old/sadrzaj.txt"));
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");

    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), QByteArray("nova verzija"));
    // The folder in the way must survive with its content: the installer may not clear it to make
    // room for the backup.
    EXPECT_TRUE(QFileInfo::exists(backup + QStringLiteral("/sadrzaj.txt")));
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
    // The backup and the new file pass through hidden ".~vz" names beside the target. A failed
    // backup must clean up its own, or one would stay behind in the program folder.
    EXPECT_TRUE(QDir(folder.filePath(QStringLiteral("p")))
                    .entryList({QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 2) << all.join(QLatin1Char('\n')).toStdString();
    // The failed backup is reported as an error although the module is installed and its version
    // written, so an error line in the log does not by itself mean that the module failed.
    EXPECT_TRUE(
        all.at(1).startsWith(QStringLiteral("Greška|Greška u pravljenju rezervne kopije fajla '%1'. ").arg(program)));
}

// The copy's source disappears after the download has passed its checks. The installer must find
// this out without having touched the target: the old file keeps its content, no .old appears, and
// the run ends before the second module.
TEST_F(InstallerTest, FailedCopyPutsTheOldFileBack)
{
    const QString program = addProgram(14, QStringLiteral("p/Listograf.exe"));
    const QString other = addProgram(60, QStringLiteral("p/Fibs.exe"));
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
    offer(60, QStringLiteral("Fibs"), QStringLiteral("/Fibs.exe"), "nova verzija");
    // The downloaded file vanishes between the download and the copy (a cleaner, say).
    QString vanished;
    // The view asks for the caption right after a file has passed its checks, and the test uses
    // that moment to delete the file. The size check makes the hook act when exactly one download
    // exists, and the path is kept because the error message must name it.
    view.onDownloaded = [&] {
        const QStringList files = downloads();
        if (files.size() == 1) {
            vanished = tempFolder + QLatin1Char('/') + files.first();
            QFile::remove(vanished);
        }
    };

    EXPECT_FALSE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), QByteArray("stara verzija"));
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("p/Listograf.old"))));
    EXPECT_EQ(readAll(other), QByteArray("stara verzija"));
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(all.at(1).startsWith(QStringLiteral("Greška|Greška u kopiranju fajla '%1'. ").arg(vanished)));
    EXPECT_EQ(all.at(2), QStringLiteral("Greška|Ažuriranje će biti prekinuto zbog grešaka"));
}

// Says which of the three folders a run writes to is put on the small file system; the other two
// stay on the normal disk.
enum class FullFolder { Temporary, Program, Documents };

// runGoesOn is the value InstallUpdates must return. entryStarts lists the beginnings of all
// expected log entries in order, since the ends carry paths and system messages that vary.
struct FullDiskCase {
    const char* name;
    FullFolder full;
    int module;
    bool runGoesOn;
    std::vector<const char*> entryStarts;
};

// The names in a folder, hidden ones too, but for the empty name holders that
// downloads leave as the system's temporary file names do, and an empty
// folder of partial downloads.
QStringList contentOf(const QString& path)
{
    // Hidden names are listed on purpose, because unfinished files use them.
    QStringList names;
    for (const QFileInfo& info :
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        // Only a holder of zero bytes is passed over. One that has received data counts as a
        // leftover and makes the comparison fail.
        const bool emptyHolder = info.fileName().startsWith(QLatin1Char('~'))
            && info.fileName().endsWith(QLatin1String(".tmp")) && info.size() == 0;
        // The folder of partial downloads is passed over while it is empty; one with a part in it
        // still shows up in the list.
        const bool emptyParts = info.isDir() && info.fileName().startsWith(QLatin1String("vazazezaduz-parts-"))
            && QDir(info.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!emptyHolder && !emptyParts)
            names << info.fileName();
    }
    return names;
}

// Each case fills a different folder: the download fails and the run goes on, the copy into the
// program folder fails and the run ends, or the unpacking fails and the run goes on. In all three
// the old program, its version and the missing backup show that module 14 was left alone.
TEST_F(InstallerTest, FullDiskFailsTheModuleAndLeavesNothingHalfWritten)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount the small file system";
    // 3 MiB of random bytes against file systems of 1 MiB. Compression cannot shrink them, so the
    // package is too large for the disk as well, and the failure cannot be avoided by a good
    // ratio.
    const QByteArray big = randomBytes(3 << 20);
    const FullDiskCase cases[] = {
        {"download into a full temporary folder", FullFolder::Temporary, 14, true,
            {"Greška|Greška u preuzimanju sa lokacije "}},
        {"copy into a full program folder", FullFolder::Program, 14, false,
            {"OK|Preuzet fajl: Modul", "Greška|Greška u kopiranju fajla ",
                "Greška|Ažuriranje će biti prekinuto zbog grešaka"}},
        {"package into a full documents folder", FullFolder::Documents, ModuleId::ConfigDatabase, true,
            {"OK|Preuzet fajl: Modul", "Greška|Greška u raspakivanju fajla."}},
    };
    int row = 0;
    for (const FullDiskCase& c : cases) {
        SCOPED_TRACE(c.name);
        state.offer.UpdProgInfoList.clear();
        state.offer.LocalProgInfoList.clear();
        state.PokreniUpdater = false;
        view.captions.clear();
        view.statuses.clear();
        log.clearGrid();
        db->exec(QStringLiteral("DELETE FROM MODUL"));
        // Each case gets its own folder, "full1/", "full2/" and so on, and the same number in its
        // server paths, so neither files nor request counts mix.
        const QString base = QStringLiteral("full%1/").arg(++row);
        const QString temp = makeFolder(base + QStringLiteral("tmp"));
        const QString small = c.full == FullFolder::Temporary ? temp
            : c.full == FullFolder::Program                   ? makeFolder(base + QStringLiteral("p"))
                                                              : makeFolder(base + QStringLiteral("Dokumenti"));
        // The mount has to come before the program or the package target is filled, because it
        // hides whatever already lies in the folder. It is released at the end of each pass, when
        // the object goes out of scope.
        const SmallFileSystem fileSystem(small, 1 << 20);
        ASSERT_TRUE(fileSystem.mounted()) << fileSystem.error().toStdString();

        const QString program = addProgram(14, base + QStringLiteral("p/Listograf.exe"));
        if (c.module == 14) {
            offer(14, QStringLiteral("Modul"), QStringLiteral("/%1/Listograf.exe").arg(row), big);
        } else {
            // Returns the path of the documents folder that is already mounted in this case, so
            // the inventory entry points into the small file system.
            const QString docs = makeFolder(base + QStringLiteral("Dokumenti"));
            addModule(c.module, docs, QStringLiteral("4.0.0.1"));
            state.offer.LocalProgInfoList.append({docs, c.module, {}, NoDate});
            const QString zip = folder.filePath(base + QStringLiteral("paket.zip"));
            // The order matters: "mali.txt" fits and is completed, then "sql/veliki.bin" runs out
            // of space. This checks that finished files stay while the unfinished one disappears.
            writeZip(zip, {{QStringLiteral("mali.txt"), "mali"}, {QStringLiteral("sql/veliki.bin"), big}});
            offer(c.module, QStringLiteral("Modul"), QStringLiteral("/%1/paket.zip").arg(row), readAll(zip));
        }
        // Only what the unpacking completed may be added.
        QStringList expectedOnSmall = contentOf(small);
        // The folder "sql" is expected because it was made for the large file before the space ran
        // out. It must be empty, as checked further down.
        if (c.full == FullFolder::Documents)
            expectedOnSmall << QStringLiteral("mali.txt") << QStringLiteral("sql");

        EXPECT_EQ(installer({temp}).InstallUpdates(), c.runGoesOn);

        // The flag stays down even in the package case, where one of the two files was unpacked: a
        // partly unpacked package does not count.
        EXPECT_FALSE(state.PokreniUpdater);
        EXPECT_EQ(readAll(program), QByteArray("stara verzija"));
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(base + QStringLiteral("p/Listograf.old"))));
        EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
        // contentOf returns its names sorted, while the two names above were appended at the end,
        // so the expected list needs sorting before the comparison.
        expectedOnSmall.sort();
        EXPECT_EQ(contentOf(small), expectedOnSmall);
        if (c.full == FullFolder::Documents) {
            EXPECT_EQ(contentOf(small + QStringLiteral("/sql")), QStringList());
        }
        const QStringList all = entries();
        // An assertion and not an expectation, because the loop below reads the entries by index
        // and would run past the end of a shorter list.
        ASSERT_EQ(all.size(), static_cast<qsizetype>(c.entryStarts.size()))
            << all.join(QLatin1Char('\n')).toStdString();
        for (size_t i = 0; i < c.entryStarts.size(); ++i)
            EXPECT_TRUE(all.at(static_cast<qsizetype>(i)).startsWith(QString::fromUtf8(c.entryStarts[i])))
                << all.at(static_cast<qsizetype>(i)).toStdString();
    }
}

// When a new version of this program is offered, it is the one module installed in that run,
// though it stands second in the list. The others wait for the restarted program. UpdateContinue
// is stored only when the run began without the dialog, so that the restarted program can tell how
// to go on.
TEST_F(InstallerTest, SelfUpdateReplacesTheRunningProgramAndLeavesTheRestForLater)
{
    for (const bool startDelay : {true, false}) {
        SCOPED_TRACE(startDelay ? "started by the countdown" : "started at once");
        state.offer.UpdProgInfoList.clear();
        state.offer.LocalProgInfoList.clear();
        view.captions.clear();
        log.clearGrid();
        remote.clear();
        db->exec(QStringLiteral("DELETE FROM MODUL"));
        // The setting outlives a pass. Without this the second one would still find the value
        // written by the first and its check for absence would fail.
        settings->deleteValue(SettingName::UpdateContinue);
        QDir(folder.filePath(QStringLiteral("self"))).removeRecursively();

        // A real executable is needed because the test starts it and replaces it while it runs;
        // the argument 30 keeps it alive for half a minute.
        const QByteArray oldProgram = readAll(QStringLiteral("/bin/sleep"));
        const QString self = addProgram(ModuleId::Self, QStringLiteral("self/VazaZezaduz"), oldProgram);
        QFile::setPermissions(self, QFile::permissions(QStringLiteral("/bin/sleep")));
        const QString listograf = addProgram(14, QStringLiteral("self/Listograf.exe"));
        offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
        // The location names the file with its extension, as the update server offers it.
        // Newer than the running file (which has no version): only that is installed.
        const QByteArray newProgram = newSelf({4, 2, 0, 151});
        offer(ModuleId::Self, QStringLiteral("VazaZezaduz"), QStringLiteral("/VazaZezaduz.exe"), newProgram);
        offer(60, QStringLiteral("Fibs"), QStringLiteral("/Fibs.exe"), "nova verzija");
        state.offer.NewVazaZezaduz = true;
        state.startedWithoutDialog = startDelay;
        // The process keeps the old file open while its name is given to the new one. Writing into
        // a running executable is refused on Linux, so this works only because the new file takes
        // over the name.
        QProcess running;
        running.start(self, {QStringLiteral("30")});
        ASSERT_TRUE(running.waitForStarted());

        EXPECT_TRUE(installer().InstallUpdates());

        EXPECT_EQ(readAll(self), newProgram);
        // The mode bits only: the "user" ones say what the caller may do, and the caller owns the new copy.
        const auto mode = [](const QString& path) {
            return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        EXPECT_EQ(mode(self), mode(QStringLiteral("/bin/sleep")));
        // The program has no .exe or .dll extension, so ".old" is appended to its whole name.
        EXPECT_EQ(readAll(self + QStringLiteral(".old")), oldProgram);
        // The replaced program must still be running, which shows that the replacement did not
        // disturb the old file's content.
        EXPECT_EQ(running.state(), QProcess::Running);
        EXPECT_EQ(readAll(listograf), QByteArray("stara verzija"));
        EXPECT_EQ(version(ModuleId::Self), QStringLiteral("4.2.0.151"));
        EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
        EXPECT_EQ(settings->valueExists(SettingName::UpdateContinue), startDelay);
        EXPECT_EQ(settings->readBool(SettingName::UpdateContinue, false), startDelay);
        // Neither of the other modules is fetched, though one stands before this program in the
        // list and one after it.
        EXPECT_EQ(server.requestsFor(QStringLiteral("/Listograf.exe")).size(), 0);
        EXPECT_EQ(server.requestsFor(QStringLiteral("/Fibs.exe")).size(), 0);
        EXPECT_TRUE(view.statuses.isEmpty());
        EXPECT_EQ(entries(), QStringList {QStringLiteral("OK|Preuzet fajl: VazaZezaduz")});
        EXPECT_EQ(remote, QStringList {QStringLiteral("New version: updated modulid: 51, new version: 4.2.0.151")});
        // The child would otherwise sleep on into the next pass, which deletes its folder, and a
        // QProcess should not be destroyed while its process still runs.
        running.kill();
        running.waitForFinished();
    }
}

// A new version of this program that cannot be installed must not restart
// the program (which would fail again, over and over): the run goes on and
// installs the other modules at once.
TEST_F(InstallerTest, SelfUpdateThatFailsLeavesNoRestartAndInstallsTheRest)
{
    // served chooses between an address that answers 404 and a real file. rightDigest matters only
    // for a served file, where false gives it the digest of other content.
    struct Case {
        const char* name;
        bool served;
        bool rightDigest;
    };
    for (const Case c : {Case {"not on the server", false, true}, Case {"wrong digest", true, false}}) {
        SCOPED_TRACE(c.name);
        // Replaces the whole state, including both lists and the flag the installer lowers, so
        // each pass starts as a fresh run would.
        state = RunState {};
        view.captions.clear();
        view.statuses.clear();
        log.clearGrid();
        remote.clear();
        db->exec(QStringLiteral("DELETE FROM MODUL"));
        settings->deleteValue(SettingName::UpdateContinue);
        QDir(folder.filePath(QStringLiteral("s"))).removeRecursively();

        const QString self = addProgram(ModuleId::Self, QStringLiteral("s/VazaZezaduz"), "stari program");
        const QString listograf = addProgram(14, QStringLiteral("s/Listograf.exe"));
        offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
        if (c.served) {
            offer(ModuleId::Self, QStringLiteral("VazaZezaduz"), QStringLiteral("/VazaZezaduz.exe"), "novi program",
                QString::fromLatin1(sha256(c.rightDigest ? "novi program" : "nešto drugo")));
        } else {
            addEntry(
                ModuleId::Self, QStringLiteral("VazaZezaduz"), server.url(QStringLiteral("/nema/VazaZezaduz.exe")));
        }
        state.offer.NewVazaZezaduz = true;
        // With this flag a successful update of the program would store UpdateContinue, so its
        // absence below is due to the failure and not to the way the run was started.
        state.startedWithoutDialog = true;

        EXPECT_TRUE(installer().InstallUpdates());

        // The installer lowers the flag itself. Left up, it would announce a restart although the
        // program file is unchanged.
        EXPECT_FALSE(state.offer.NewVazaZezaduz);
        EXPECT_FALSE(settings->valueExists(SettingName::UpdateContinue));
        EXPECT_EQ(readAll(self), QByteArray("stari program"));
        EXPECT_EQ(readAll(listograf), QByteArray("nova verzija"));
        EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
        // The program is second in the list, so its error stands under index 1, while its log
        // lines come first: it is handled before the other modules wherever it stands in the list.
        EXPECT_EQ(view.statuses, (QMap<int, QString> {{1, QStringLiteral("Greška")}}));
        const QStringList all = entries();
        ASSERT_EQ(all.size(), 3) << all.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(all.at(0).startsWith(QStringLiteral("Greška|")));
        EXPECT_EQ(all.at(1),
            QStringLiteral("Greška|Nova verzija programa VazaZezaduz nije instalirana; ostali moduli "
                           "se ažuriraju bez ponovnog pokretanja programa"));
        EXPECT_EQ(all.at(2), QStringLiteral("OK|Preuzet fajl: Listograf"));
    }
}

// A file of this program that is not newer than the running one (the
// description's version says more than the file) would restart into the same
// offer for ever: it is refused once, said in the log and to the web log, and
// the same offer is not fetched again until the description changes.
TEST_F(InstallerTest, SelfFileNotNewerThanTheRunningProgramIsRefusedOnce)
{
    struct Case {
        const char* name;
        pe::VersionParts file;
        const char* fileText;
        const char* relation;
    };
    const Case cases[] = {
        {"the same version", {1, 0, 0, 4}, "1.0.0.4", "je ista kao pokrenuta"},
        {"an older version", {1, 0, 0, 3}, "1.0.0.3", "je starija od pokrenute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stands for the memory that outlasts a run. The installer writes the refused offer
        // through the pointer in the options, and the next run compares its offer with it.
        // Declared inside the loop, it starts empty for each case.
        QString refused;
        const QString running = folder.filePath(QStringLiteral("r/vazazezaduz"));
        QDir().mkpath(QFileInfo(running).path());
        writeFile(running, newSelf({1, 0, 0, 4}));
        // Simulates one more start of the program: state, page, log and database begin anew, while
        // the running file, the server's request history and the refused offer carry over. The
        // version offered in the description is the parameter, independent of the one inside the
        // file.
        const auto newRun = [&](const QString& offeredVersion) {
            state = RunState {};
            view.captions.clear();
            view.statuses.clear();
            log.clearGrid();
            remote.clear();
            db->exec(QStringLiteral("DELETE FROM MODUL"));
            addProgram(ModuleId::Self, QStringLiteral("r/installed"), newSelf({1, 0, 0, 4}));
            addProgram(14, QStringLiteral("r/Listograf.exe"));
            offer(ModuleId::Self, QStringLiteral("VazaZezaduz"), QStringLiteral("/self.exe"), newSelf(c.file));
            state.offer.UpdProgInfoList.back()->Version = StrToSimpleVersion(offeredVersion);
            offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
            state.offer.NewVazaZezaduz = true;
            InstallOptions options;
            options.runningProgram = running;
            options.refusedSelfOffer = &refused;
            return installer(options).InstallUpdates();
        };
        // Both cases use the same address and the server remembers all requests, so the counts
        // below are taken relative to this one.
        const qsizetype fetchedBefore = server.requestsFor(QStringLiteral("/self.exe")).size();

        EXPECT_TRUE(newRun(QStringLiteral("1.0.0.5")));

        EXPECT_FALSE(state.offer.NewVazaZezaduz) << "no restart";
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("r/Listograf.exe"))), QByteArray("nova verzija"));
        const QStringList first = entries();
        ASSERT_EQ(first.size(), 3) << first.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            first.at(0).startsWith(QStringLiteral("Greška|Nova verzija programa VazaZezaduz (%1) %2 (1.0.0.4); fajl ")
                                       .arg(QString::fromUtf8(c.fileText), QString::fromUtf8(c.relation))))
            << first.at(0).toStdString();
        EXPECT_TRUE(first.at(0).endsWith(
            QStringLiteral("nije instaliran i neće se ponovo preuzimati dok se opis ažuriranja ne promeni")));
        EXPECT_TRUE(remote.contains(QStringLiteral("New version: modulid: 51 refused, file version %1 not newer than "
                                                   "running 1.0.0.4")
                                        .arg(QString::fromUtf8(c.fileText))))
            << remote.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(server.requestsFor(QStringLiteral("/self.exe")).size(), fetchedBefore + 1);

        // The same offer at the next run: not fetched, not said again.
        EXPECT_TRUE(newRun(QStringLiteral("1.0.0.5")));
        EXPECT_FALSE(state.offer.NewVazaZezaduz);
        EXPECT_EQ(server.requestsFor(QStringLiteral("/self.exe")).size(), fetchedBefore + 1);
        EXPECT_EQ(entries(), QStringList {QStringLiteral("OK|Preuzet fajl: Listograf")});
        EXPECT_EQ(view.statuses.value(0), QStringLiteral("Preskočeno"));

        // A changed description is tried again.
        EXPECT_TRUE(newRun(QStringLiteral("1.0.0.6")));
        EXPECT_EQ(server.requestsFor(QStringLiteral("/self.exe")).size(), fetchedBefore + 2);
        EXPECT_FALSE(state.offer.NewVazaZezaduz);
    }
}

// A program the system's package manager installed is replaced by that
// manager only: its new version is not even downloaded, the run says why and
// installs the other modules without a restart.
TEST_F(InstallerTest, SelfUpdateOfAPackagedProgramIsSkippedAndTheRestInstalled)
{
    const QString self = addProgram(ModuleId::Self, QStringLiteral("p/VazaZezaduz"), "stari program");
    const QString listograf = addProgram(14, QStringLiteral("p/Listograf.exe"));
    offer(ModuleId::Self, QStringLiteral("VazaZezaduz"), QStringLiteral("/VazaZezaduz.exe"), "novi program");
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
    state.offer.NewVazaZezaduz = true;
    state.startedWithoutDialog = true;
    InstallOptions options;
    // Tells the installer that the program belongs to the package manager. The other options keep
    // their defaults, and installer() fills in the temporary folder.
    options.selfPackageManaged = true;

    EXPECT_TRUE(installer(options).InstallUpdates());

    EXPECT_FALSE(state.offer.NewVazaZezaduz);
    EXPECT_FALSE(settings->valueExists(SettingName::UpdateContinue));
    // The decision falls before the download, unlike the version check, which needs the file
    // first.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/VazaZezaduz.exe")).size(), 0);
    EXPECT_EQ(readAll(self), QByteArray("stari program"));
    EXPECT_FALSE(QFileInfo::exists(self + QStringLiteral(".old")));
    EXPECT_EQ(version(ModuleId::Self), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(readAll(listograf), QByteArray("nova verzija"));
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
    // The row says "Preskočeno" and not "Greška", and the log entry is of the Info kind: leaving
    // the update to the package manager is no failure.
    EXPECT_EQ(view.statuses, (QMap<int, QString> {{0, QStringLiteral("Preskočeno")}}));
    EXPECT_EQ(entries(),
        QStringList({QStringLiteral("Info|Nova verzija programa VazaZezaduz (4.2.0.151) se ne instalira: program je "
                                    "instaliran sistemskim menadžerom paketa i ažurira se preko njega; ostali moduli "
                                    "se ažuriraju bez ponovnog pokretanja programa"),
            QStringLiteral("OK|Preuzet fajl: Listograf")}));
    // Both outcomes are reported remotely, the skipped program first and then the installed
    // module.
    EXPECT_EQ(remote,
        QStringList({QStringLiteral("New version: modulid: 51 skipped, installed by the system's package manager"),
            QStringLiteral("New version: updated modulid: 14, new version: 4.2.0.114")}));
}
TEST_F(InstallerTest, DownloadFileForms)
{
    server.setFile(QStringLiteral("/a/modul.dll"), "dll");
    Installer inst = installer();
    QString local;

    // An address of blanks alone is refused before anything is created, and the local path stays
    // empty.
    EXPECT_FALSE(inst.DownloadFile(QStringLiteral("   "), local));
    EXPECT_TRUE(local.isEmpty());
    // No scheme: "http://" is put in front.
    const QString withoutScheme = server.url(QStringLiteral("/a/modul.dll")).mid(7);
    ASSERT_TRUE(inst.DownloadFile(withoutScheme, local));
    EXPECT_TRUE(local.startsWith(tempFolder + QStringLiteral("/~")));
    EXPECT_TRUE(local.endsWith(QStringLiteral(".tmp.dll")));
    EXPECT_EQ(readAll(local), QByteArray("dll"));
}

// A local file that cannot be made breaks the installation off, said in the
// run log and to the web log, never silently.
TEST_F(InstallerTest, InstallationBrokenOffIsLoggedAndReported)
{
    const QString program = addProgram(14, QStringLiteral("x/Listograf.exe"));
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
    // The folder is locked after the fixture has created it, so the installer cannot create the
    // local file the download goes into.
    const Unchangeable guard(tempFolder);
    ASSERT_TRUE(guard.active());

    // A download that fails on the server's side lets the run go on. A local file that cannot be
    // created would fail for each following module too, and here the run ends with false.
    EXPECT_FALSE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), QByteArray("stara verzija"));
    const QStringList all = entries();
    // One entry alone: the cause and the notice that the run was broken off are in the same line,
    // unlike a failed copy, which logs two.
    ASSERT_EQ(all.size(), 1) << all.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(all.at(0).startsWith(QStringLiteral("Greška|Ažuriranje je prekinuto zbog greške: ")))
        << all.at(0).toStdString();
    ASSERT_EQ(remote.size(), 1);
    EXPECT_TRUE(remote.at(0).startsWith(QStringLiteral("New version: files download broken off: ")));
}

// Module addresses as they stand in an update file: programs without an
// extension, dots in folders, queries, blanks and letters that must be
// encoded, and addresses already encoded.
TEST_F(InstallerTest, ModuleAddressesOfEveryFormAreDownloaded)
{
    // The part after the dot is 300 characters long, more than the 255 bytes that common file
    // systems allow for a whole name. The local file must be made without it, as the empty
    // expected extension says.
    const QString longName = QStringLiteral("knjige.") + QString(300, QLatin1Char('x'));
    // served and target differ where characters need encoding: the server is asked by decoded path
    // and remembers the raw target as well. For "/files/popust 100%.zip" the target becomes
    // "/files/popust%20100%25.zip", while an address that already holds "%20" must not turn it
    // into "%2520".
    const struct {
        const char* what;
        QString served; // the file's path on the server (decoded)
        QString address; // what the update file says, after the server's base
        QString target; // the request target as sent
        QString extension;
    } cases[] = {
        {"program without extension", QStringLiteral("/files/knjige"), QStringLiteral("/files/knjige"),
            QStringLiteral("/files/knjige"), QString()},
        {"dot in a folder", QStringLiteral("/v1.2/knjige"), QStringLiteral("/v1.2/knjige"),
            QStringLiteral("/v1.2/knjige"), QString()},
        {"query with a dot", QStringLiteral("/files/paket.zip"), QStringLiteral("/files/paket.zip?verzija=4.2"),
            QStringLiteral("/files/paket.zip?verzija=4.2"), QStringLiteral(".zip")},
        {"query on a program", QStringLiteral("/files/knjige"), QStringLiteral("/files/knjige?f=a.7z"),
            QStringLiteral("/files/knjige?f=a.7z"), QString()},
        {"fragment", QStringLiteral("/files/paket.7z"), QStringLiteral("/files/paket.7z#deo.zip"),
            QStringLiteral("/files/paket.7z"), QStringLiteral(".7z")},
        {"blanks", QStringLiteral("/nove verzije/Knjige i blagajna.exe"),
            QStringLiteral("/nove verzije/Knjige i blagajna.exe"),
            QStringLiteral("/nove%20verzije/Knjige%20i%20blagajna.exe"), QStringLiteral(".exe")},
        {"letters beyond ASCII", QStringLiteral("/računi/Šifarnik.dll"), QStringLiteral("/računi/Šifarnik.dll"),
            QStringLiteral("/ra%C4%8Duni/%C5%A0ifarnik.dll"), QStringLiteral(".dll")},
        {"already encoded", QStringLiteral("/files/knjige nove.zip"), QStringLiteral("/files/knjige%20nove.zip"),
            QStringLiteral("/files/knjige%20nove.zip"), QStringLiteral(".zip")},
        {"encoded and not", QStringLiteral("/files/knjige nove i stare.zip"),
            QStringLiteral("/files/knjige%20nove i stare.zip"), QStringLiteral("/files/knjige%20nove%20i%20stare.zip"),
            QStringLiteral(".zip")},
        {"percent sign of its own", QStringLiteral("/files/popust 100%.zip"), QStringLiteral("/files/popust 100%.zip"),
            QStringLiteral("/files/popust%20100%25.zip"), QStringLiteral(".zip")},
        {"extension too long for a file name", QStringLiteral("/files/") + longName,
            QStringLiteral("/files/") + longName, QStringLiteral("/files/") + longName, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The content names its case, so a file served for another address would be noticed.
        const QByteArray content = QByteArray("sadržaj: ") + c.what;
        server.setFile(c.served, content);
        // "/files/knjige" is served in two cases, so the count is compared with its value before
        // this download.
        const qsizetype before = server.requestsFor(c.served).size();
        Installer inst = installer();
        QString local;

        ASSERT_TRUE(inst.DownloadFile(server.url(c.address), local)) << entries().join(QLatin1Char('|')).toStdString();

        EXPECT_EQ(readAll(local), content);
        EXPECT_EQ(QFileInfo(local).absolutePath(), QFileInfo(tempFolder).absoluteFilePath());
        // The extension comes from the last part of the path. "paket.zip?verzija=4.2" gives ".zip"
        // and "knjige?f=a.7z" gives none, and a dot in a folder such as "/v1.2/" does not count.
        // For packages this matters further, since the extension picks the unpacker.
        EXPECT_TRUE(local.endsWith(QStringLiteral(".tmp") + c.extension)) << local.toStdString();
        const QList<TestHttpServer::Request> requests = server.requestsFor(c.served);
        ASSERT_EQ(requests.size(), before + 1);
        // Compares what was really sent. The fragment "#deo.zip" must be missing here, while a
        // query has to arrive unchanged.
        EXPECT_EQ(requests.last().target, c.target);
        EXPECT_TRUE(entries().isEmpty()) << entries().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(QDir(tempFolder).entryList(QDir::Files | QDir::Hidden), QStringList {QFileInfo(local).fileName()})
            << "the download is the only file it leaves";
        // The next case again expects its download to be the only file in the folder.
        QFile::remove(local);
    }
}

// The whole installation goes on past such an address.
TEST_F(InstallerTest, ProgramWithoutExtensionBehindADottedFolderIsInstalled)
{
    const QString program = addProgram(14, QStringLiteral("Listograf/listograf"));
    // Both "v4.2" in the folder and the missing extension are in one address. Cutting at the last
    // dot of the whole address would yield ".2/linux/listograf", which cannot be part of a file
    // name.
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/v4.2/linux/listograf"), "nova verzija");

    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), QByteArray("nova verzija"));
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
    EXPECT_EQ(entries(), QStringList {QStringLiteral("OK|Preuzet fajl: Listograf")});
}

TEST_F(InstallerTest, SetModuleVersionWritesTheRowAndReports)
{
    addProgram(14, QStringLiteral("Listograf.exe"));
    Installer inst = installer();

    // A version of blanks alone is turned down before the database or the report is reached, as
    // the unchanged row and the empty list show.
    EXPECT_FALSE(inst.SetModuleVersion(14, QStringLiteral("  ")));
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    EXPECT_TRUE(remote.isEmpty());

    // The connection is closed on purpose: SetModuleVersion must manage without the caller having
    // opened it.
    dm->DBConfig.close();
    EXPECT_TRUE(inst.SetModuleVersion(14, QStringLiteral("4.2.0.119")));
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.119"));
    // Quotation marks are data, not SQL.
    EXPECT_TRUE(inst.SetModuleVersion(14, QStringLiteral("1' OR '1'='1")));
    EXPECT_EQ(version(14), QStringLiteral("1' OR '1'='1"));
    EXPECT_EQ(remote,
        QStringList({QStringLiteral("New version: updated modulid: 14, new version: 4.2.0.119"),
            QStringLiteral("New version: updated modulid: 14, new version: 1' OR '1'='1")}));
    // A failed write is dropped: a version too long for the column.
    EXPECT_FALSE(inst.SetModuleVersion(14, QString(40, QLatin1Char('9'))));
    // The count still stands at the two successful writes, so a version that did not reach the
    // table is not reported as installed.
    EXPECT_EQ(remote.size(), 2);
}

// The replacement is tied to the end of the name and to exact lower case. "PROGRAM.EXE" becomes
// "PROGRAM.EXE.old", "a.exe.bak" gets a further ".old", and ".exe" inside a folder's name stays
// untouched. An empty path gives an empty backup name and not ".old".
TEST(BackupNameTest, OnlyExactExeAndDllExtensionsAreReplaced)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/p/Program.exe", "/opt/p/Program.old"},
        {"/opt/p/Lib.dll", "/opt/p/Lib.old"},
        {"/opt/p/PROGRAM.EXE", "/opt/p/PROGRAM.EXE.old"},
        {"/opt/x.exe.d/prog.exe", "/opt/x.exe.d/prog.old"},
        {"/opt/p.d/listograf", "/opt/p.d/listograf.old"},
        {"/opt/p/a.exe.bak", "/opt/p/a.exe.bak.old"},
        {"", ""},
    };
    for (const auto& [target, backup] : cases)
        EXPECT_EQ(Installer::backupName(QString::fromUtf8(target)), QString::fromUtf8(backup)) << target;
}

// The installed module, a newer one a little changed, and the patch between them.
class PatchInstallTest : public InstallerTest {
protected:
    // Clears what one case leaves in the fixture, including the folder "m" with the program and
    // its backup. The server's files, its request history and the temporary folder are not
    // touched, so a test that loops has to deal with those itself.
    void reset()
    {
        state.offer.UpdProgInfoList.clear();
        state.offer.LocalProgInfoList.clear();
        view.captions.clear();
        view.statuses.clear();
        view.progress.clear();
        log.clearGrid();
        remote.clear();
        db->exec(QStringLiteral("DELETE FROM MODUL"));
        QDir(folder.filePath(QStringLiteral("m"))).removeRecursively();
    }
    // Module 14 installed as `installed`, offered as `newer` in full and as `patchBytes`.
    QString offerWithPatch(const QByteArray& installed, const QByteArray& patchBytes, bool patchOnServer = true,
        const QByteArray& patchDigest = {}, qint64 patchSize = -1)
    {
        const QString program = addProgram(14, QStringLiteral("m/Listograf.exe"), installed);
        offer(14, QStringLiteral("Listograf"), fullPath, newer, QString::fromLatin1(sha256(newer)));
        if (patchOnServer)
            server.setFile(patchPath, patchBytes);
        TDeltaOffer delta;
        delta.from = StrToSimpleVersion(QStringLiteral("1.0.0.1"));
        delta.URL = server.url(patchPath);
        delta.sha256 = QString::fromLatin1(patchDigest.isEmpty() ? sha256(patchBytes) : patchDigest);
        delta.size = patchSize;
        state.offer.UpdProgInfoList.back()->delta = delta;
        return program;
    }
    // Includes hidden files, so an unfinished rebuild beside the module would be found.
    QStringList besideTheProgram() const
    {
        return QDir(folder.filePath(QStringLiteral("m"))).entryList(QDir::Files | QDir::Hidden);
    }

    const QString fullPath = QStringLiteral("/files/Listograf.exe");
    const QString patchPath = QStringLiteral("/files/Listograf-1.0.0.1.zst");
    // Each of these three members is computed from the ones before it, so their order of
    // declaration must stay.
    const QByteArray older = randomBytes(512 * 1024);
    // Three runs of 1000 bytes are overwritten with new random data, and the rest equals the older
    // file. A patch must carry roughly those 3000 bytes, against the 512 KiB of the whole file.
    const QByteArray newer = changedInPlaces(older, 3, 1000);
    const QByteArray patch = makePatch(older, newer);
};

// Only the patch travels; the rest is the usual installation: backup, the
// new file in place, the version written, the same report, one more log line.
TEST_F(PatchInstallTest, PatchIsAppliedAndTheModuleInstalledTheUsualWay)
{
    // Guards the test's own premise. The file is 524288 bytes, so the patch must stay under about
    // 26 KB; a patch that failed to use the old file would be as large as the module and prove
    // nothing.
    ASSERT_LT(patch.size() * 20, newer.size());
    const QString program = offerWithPatch(older, patch, true, {}, patch.size());

    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), newer);
    EXPECT_EQ(readAll(folder.filePath(QStringLiteral("m/Listograf.old"))), older);
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
    EXPECT_EQ(remote, QStringList {QStringLiteral("New version: updated modulid: 14, new version: 4.2.0.114")});
    EXPECT_EQ(entries(),
        QStringList({QStringLiteral("OK|Preuzet fajl: Listograf"),
            QStringLiteral("OK|Za modul 14 preuzeta je zakrpa od %1 bajtova umesto celog fajla").arg(patch.size())}));
    // The progress bar is told the patch's size and not the size of the rebuilt file, and it runs
    // once, because nothing else is downloaded.
    EXPECT_EQ(view.progress,
        QStringList({QStringLiteral("begin %1").arg(patch.size()), QStringLiteral("end %1").arg(patch.size())}));
    EXPECT_TRUE(view.statuses.isEmpty());
    // Together with the single request for the patch this proves that the new content was rebuilt
    // locally from the installed file.
    EXPECT_EQ(server.requestsFor(fullPath).size(), 0);
    EXPECT_EQ(server.requestsFor(patchPath).size(), 1);
    EXPECT_EQ(besideTheProgram(), (QStringList {QStringLiteral("Listograf.exe"), QStringLiteral("Listograf.old")}));
    EXPECT_EQ(downloads(), QStringList {}) << "the used patch is not kept";
}

// Whatever goes wrong on the patch's road, the module comes in full, said once.
TEST_F(PatchInstallTest, AnyFailureOfThePatchFallsBackToTheFullFile)
{
    // One byte in the middle is changed. offerWithPatch then takes the digest of the damaged
    // bytes, so the check of the patch's SHA256 passes and the damage has to be caught while
    // rebuilding.
    QByteArray flipped = patch;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    const QByteArray hugeWindow = QByteArray::fromHex("28b52ffd00a9") + QByteArray(16, '\0');
    // Each row breaks one check on the patch's way: fetching it, its digest, its size limit, the
    // rebuild itself, the checksum of the result, or the module's SHA256. In "patch rebuilds
    // another file" the patch is sound and its checksum right, but the result is not the file the
    // record describes, so only the last check can catch it. reason is a regular expression, which
    // is why one row can allow two texts.
    const struct {
        const char* name;
        QByteArray installed;
        QByteArray patch;
        bool onServer;
        QByteArray digest; // empty: the patch's own
        qint64 size;
        QString reason;
    } cases[] = {
        {"patch not on the server", older, patch, false, {}, -1, QStringLiteral("404")},
        {"patch digest differs", older, patch, true, sha256("druga zakrpa"), -1,
            QStringLiteral("SHA256 zakrpe ne odgovara zapisu DeltaSHA256")},
        {"corrupt patch with its own digest", older, flipped, true, {}, -1,
            QStringLiteral("oštećena|kontrolni zbir obnovljenog fajla ne odgovara")},
        {"patch above its DeltaSize", older, patch, true, {}, patch.size() - 1,
            QStringLiteral("fajl prelazi veličinu DeltaSize=%1 ").arg(patch.size() - 1)},
        {"installed file changed locally", changedInPlaces(older, 2, 16), patch, true, {}, -1,
            QStringLiteral("kontrolni zbir")},
        {"patch rebuilds another file", older, makePatch(older, changedInPlaces(newer, 2, 10)), true, {}, -1,
            QStringLiteral("SHA256 obnovljenog fajla ne odgovara")},
        {"window above 2 GiB", older, hugeWindow, true, {}, -1, QStringLiteral("najviše 2048 MiB")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        const QString program = offerWithPatch(c.installed, c.patch, c.onServer, c.digest, c.size);
        // Every case downloads the same full file, so the count is compared with the one before
        // this run.
        const qsizetype fullRequests = server.requestsFor(fullPath).size();

        EXPECT_TRUE(installer().InstallUpdates());

        EXPECT_EQ(readAll(program), newer);
        // The backup must be the file that was really installed, even the locally changed one, and
        // not the older build the patch was made from.
        EXPECT_EQ(readAll(folder.filePath(QStringLiteral("m/Listograf.old"))), c.installed);
        EXPECT_EQ(version(14), QStringLiteral("4.2.0.114"));
        EXPECT_EQ(remote, QStringList {QStringLiteral("New version: updated modulid: 14, new version: 4.2.0.114")});
        const QStringList all = entries();
        // One Info line and one OK line. A patch that fails is no error as long as the whole file
        // arrives, and no row is marked as patched.
        ASSERT_EQ(all.size(), 2) << all.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(all.at(0).startsWith(QStringLiteral("Info|Zakrpa za modul 14 nije upotrebljena: ")))
            << all.at(0).toStdString();
        EXPECT_TRUE(all.at(0).contains(QRegularExpression(c.reason))) << all.at(0).toStdString();
        EXPECT_TRUE(all.at(0).endsWith(QStringLiteral("; preuzima se ceo fajl"))) << all.at(0).toStdString();
        EXPECT_EQ(all.at(1), QStringLiteral("OK|Preuzet fajl: Listograf"));
        EXPECT_EQ(server.requestsFor(fullPath).size(), fullRequests + 1);
        EXPECT_EQ(besideTheProgram(), (QStringList {QStringLiteral("Listograf.exe"), QStringLiteral("Listograf.old")}));
        EXPECT_EQ(downloads(), QStringList {}) << "the full download went once it was installed";
        // The temporary folder is made anew, so that nothing an earlier case left there can serve
        // the next one.
        QDir(tempFolder).removeRecursively();
        QDir().mkpath(tempFolder);
    }
}

// A record without the full file's digest could not tell a right rebuild from
// a wrong one: its patch is never fetched.
TEST_F(PatchInstallTest, RecordWithoutAFullDigestNeverUsesThePatch)
{
    const QString program = offerWithPatch(older, patch);
    // Cleared after offerWithPatch, which always sets it. The patch offer and its own digest
    // remain in the record, so only the missing digest of the whole file can keep the patch from
    // being fetched.
    state.offer.UpdProgInfoList.back()->sha256.clear();

    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), newer);
    EXPECT_EQ(server.requestsFor(patchPath).size(), 0);
    EXPECT_EQ(entries(), QStringList {QStringLiteral("OK|Preuzet fajl: Listograf")});
}

// A broken patch and a failed full download: the installed file stays as it
// was, and nothing half-built is left beside it.
TEST_F(PatchInstallTest, BrokenPatchAndNoFullFileLeaveTheModuleAsItWas)
{
    QByteArray flipped = patch;
    flipped[flipped.size() / 2] = char(flipped[flipped.size() / 2] ^ 0x55);
    const QString program = offerWithPatch(older, flipped);
    // Points the full download at an address that has no file, after the patch offer has been set
    // up. Both roads to the new version are now closed.
    state.offer.UpdProgInfoList.back()->URL = server.url(QStringLiteral("/nema/Listograf.exe"));

    // The module failed through its download, so the run as a whole still ends with true and the
    // row carries the error.
    EXPECT_TRUE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), older);
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(view.statuses.value(0), QStringLiteral("Greška"));
    EXPECT_EQ(besideTheProgram(), QStringList {QStringLiteral("Listograf.exe")});
    EXPECT_EQ(downloads(), QStringList {});
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 2) << all.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(all.at(0).startsWith(QStringLiteral("Info|Zakrpa za modul 14 nije upotrebljena: ")));
    EXPECT_TRUE(all.at(1).startsWith(QStringLiteral("Greška|Greška u preuzimanju sa lokacije ")));
}

// No room beside the module for the rebuilt file: the patch gives way to the
// full file, which cannot be put in place either; the module stays as it was
// and no hidden file is left on the full disk.
TEST_F(PatchInstallTest, FullDiskBesideTheModuleLeavesItAsItWas)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can mount the small file system";
    // The installed file takes 512 of the 900 KiB, leaving at most 388 KiB for another 512 KiB
    // file. Neither the rebuild nor the copy of the full download can fit. The mount must come
    // before offerWithPatch writes the module into it.
    const SmallFileSystem fileSystem(makeFolder(QStringLiteral("m")), 900 * 1024);
    ASSERT_TRUE(fileSystem.mounted()) << fileSystem.error().toStdString();
    const QString program = offerWithPatch(older, patch);

    // The copy fails after a good download, which ends the run, in contrast to the test above,
    // where the download itself failed.
    EXPECT_FALSE(installer().InstallUpdates());

    EXPECT_EQ(readAll(program), older);
    EXPECT_EQ(version(14), QStringLiteral("1.0.0.1"));
    EXPECT_EQ(besideTheProgram(), QStringList {QStringLiteral("Listograf.exe")});
    const QStringList all = entries();
    ASSERT_EQ(all.size(), 4) << all.join(QLatin1Char('\n')).toStdString();
    // The hidden name in the message shows that the rebuild happens beside the module and not in
    // the temporary folder, which has room enough. The full download succeeds there and gives the
    // OK line that follows.
    EXPECT_TRUE(all.at(0).startsWith(QStringLiteral("Info|Zakrpa za modul 14 nije upotrebljena: fajl '%1/.~vz")
                                         .arg(folder.filePath(QStringLiteral("m")))))
        << all.at(0).toStdString();
    EXPECT_TRUE(all.at(0).contains(QStringLiteral("ne može da se upiše"))) << all.at(0).toStdString();
    EXPECT_EQ(all.at(1), QStringLiteral("OK|Preuzet fajl: Listograf"));
    EXPECT_TRUE(all.at(2).startsWith(QStringLiteral("Greška|Greška u kopiranju fajla "))) << all.at(2).toStdString();
}

// A module file on a server that answers ranges as it is told to. The first
// answer can break off after some bytes, as a dropped connection does.
struct RangedFile {
    // IfRangeIgnored: any range is answered from the file as it is now.
    enum class Ranges { Honoured, Ignored, Refused, WrongStart, IfRangeIgnored };
    // The server's handler reads this object at each request, so a test can change body or etag
    // between two attempts to publish another build.
    QByteArray body;
    // An empty value means that the answer carries no ETag header at all.
    QString etag;
    Ranges ranges = Ranges::Honoured;
    qint64 dropAt = -1; // the next answer only
};

// The handler shares ownership of the file, so the test can go on changing it and it lives as long
// as the server may call. The order of the checks matters: a pending break-off comes first, then
// the ways of not honouring a range, and last the regular partial answer.
void serveRanged(TestHttpServer& server, const QString& path, const std::shared_ptr<RangedFile>& file)
{
    server.setHandler(path, [file](const TestHttpServer::Request& request) {
        TestHttpServer::Reply reply;
        if (!file->etag.isEmpty()) {
            reply.headers.insert(QStringLiteral("ETag"), file->etag);
        }
        reply.body = file->body;
        // std::exchange sets dropAt back to -1 while using it, so exactly one answer breaks off
        // and the next attempt is served in full. This happens whether or not the request asked
        // for a range.
        if (file->dropAt >= 0) {
            reply.dropAfterBytes = std::exchange(file->dropAt, -1);
            return reply;
        }
        const QString range = request.headers.value(QStringLiteral("range"));
        if (range.isEmpty() || file->ranges == RangedFile::Ranges::Ignored) {
            return reply;
        }
        if (file->ranges == RangedFile::Ranges::Refused) {
            reply.status = 416;
            reply.body.clear();
            return reply;
        }
        // Answers with the whole file but labels it as a part starting at 0, whatever start was
        // asked for. A client that appended it to its 1000 bytes would get a wrong file.
        if (file->ranges == RangedFile::Ranges::WrongStart) {
            reply.status = 206;
            reply.headers.insert(QStringLiteral("Content-Range"),
                QStringLiteral("bytes 0-%1/%2").arg(file->body.size() - 1).arg(file->body.size()));
            return reply;
        }
        // The regular If-Range rule: when the validator sent is not the current one, the whole
        // file goes out with 200 instead of a part. IfRangeIgnored leaves this check out and sends
        // the rest of whatever file is there now.
        if (file->ranges != RangedFile::Ranges::IfRangeIgnored
            && request.headers.value(QStringLiteral("if-range")) != file->etag) {
            return reply;
        }
        // Handles open-ended ranges, the form the tests expect the client to send. From
        // "bytes=1000-" the first 6 characters and the closing dash are removed, leaving 1000.
        // With a 5000-byte body the answer is then labelled "bytes 1000-4999/5000".
        const qint64 from = range.mid(QStringLiteral("bytes=").size()).chopped(1).toLongLong();
        reply.status = 206;
        reply.body = file->body.mid(from);
        reply.headers.insert(QStringLiteral("Content-Range"),
            QStringLiteral("bytes %1-%2/%3").arg(from).arg(file->body.size() - 1).arg(file->body.size()));
        return reply;
    });
}

// The name holds the user's id, so users who share a temporary folder do not meet in one folder.
// It is written out here and not taken from PartialDownload, which makes a change of the name fail
// these tests.
QString partsFolder(const QString& tempFolder)
{
    return QDir(tempFolder).filePath(QStringLiteral("vazazezaduz-parts-%1").arg(::geteuid()));
}

// A download that breaks off keeps its part, private and not under the
// module's name, and the next attempt asks only for the rest; a server that
// will not (200, a changed file, 416) has it start over.
TEST_F(InstallerTest, BrokenOffDownloadIsResumed)
{
    const QByteArray first = randomBytes(5000);
    const QByteArray changed = randomBytes(5000);
    // rangesSent lists the Range header of each request after the first, with an empty string for
    // a request without one. The 416 row therefore has two: the refused range and the plain
    // request that starts over. Where the server answers 200 to the range, that same answer is the
    // fresh start and no further request follows.
    const struct {
        const char* name;
        RangedFile::Ranges ranges;
        QByteArray later; // the file on the server at the second attempt
        QString laterTag;
        QStringList rangesSent; // of the requests after the first
        QString lastBegin; // the bar at the last answer
    } cases[] = {
        {"206 appends", RangedFile::Ranges::Honoured, first, QStringLiteral("\"m1\""), {QStringLiteral("bytes=1000-")},
            QStringLiteral("begin 5000")},
        {"server ignores Range", RangedFile::Ranges::Ignored, first, QStringLiteral("\"m1\""),
            {QStringLiteral("bytes=1000-")}, QStringLiteral("begin 5000")},
        {"changed validator", RangedFile::Ranges::Honoured, changed, QStringLiteral("\"m2\""),
            {QStringLiteral("bytes=1000-")}, QStringLiteral("begin 5000")},
        {"416", RangedFile::Ranges::Refused, first, QStringLiteral("\"m1\""),
            {QStringLiteral("bytes=1000-"), QString()}, QStringLiteral("begin 5000")},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/%1/Listograf.exe").arg(++row);
        // The first answer stops after 1000 of the 5000 bytes, which explains both the size of the
        // kept part and the "bytes=1000-" of the next request.
        const auto file = std::make_shared<RangedFile>(RangedFile {first, QStringLiteral("\"m1\""), c.ranges, 1000});
        serveRanged(server, path, file);
        Installer downloader = installer();
        QString local;

        EXPECT_FALSE(downloader.DownloadFile(server.url(path), local));
        const QDir parts(partsFolder(tempFolder));
        const QFileInfoList kept = parts.entryInfoList(QDir::Files, QDir::Name);
        // Sorting by name puts ".meta" before ".part", so the indexes below are fixed. The .part
        // holds the bytes and the .meta the record that goes with them.
        ASSERT_EQ(kept.size(), 2);
        EXPECT_TRUE(kept.at(0).fileName().endsWith(QStringLiteral(".meta")));
        EXPECT_TRUE(kept.at(1).fileName().endsWith(QStringLiteral(".part")));
        EXPECT_EQ(kept.at(1).size(), 1000);
        EXPECT_FALSE(kept.at(1).fileName().contains(QStringLiteral("Listograf")));
        // The owner's read and write bits are masked out and nothing may remain: no execute bit
        // and nothing for group or others. The "User" bits are masked as well because Qt reports
        // the caller's own rights through them.
        EXPECT_EQ(
            kept.at(1).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFileDevice::Permissions {});
        EXPECT_EQ(QFileInfo(parts.path()).permissions()
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
                    | QFile::ExeOther),
            QFileDevice::Permissions {});
        EXPECT_EQ(downloads(), QStringList {});

        // From here on the server offers the later build, while the part on disk still belongs to
        // the first one.
        file->body = c.later;
        file->etag = c.laterTag;
        view.progress.clear();
        ASSERT_TRUE(downloader.DownloadFile(server.url(path), local));

        EXPECT_EQ(readAll(local), c.later);
        const auto sent = server.requestsFor(path);
        QStringList rangesSent;
        // Starts at 1 because the first request was the one that broke off, made when there was no
        // part yet.
        for (qsizetype i = 1; i < sent.size(); ++i) {
            rangesSent << sent.at(i).headers.value(QStringLiteral("range"));
        }
        EXPECT_EQ(rangesSent, c.rangesSent);
        // The validator stored with the part is sent back even if the file has changed since. That
        // lets the server decide whether the rest still belongs to the same build.
        EXPECT_EQ(sent.at(1).headers.value(QStringLiteral("if-range")), QStringLiteral("\"m1\""));
        // The bar begins with the size of the whole file even when only the missing 4000 bytes
        // travel, so a resumed download does not look like a smaller one.
        EXPECT_EQ(view.progress.filter(QStringLiteral("begin")).constLast(), c.lastBegin);
        EXPECT_TRUE(parts.entryList(QDir::Files).isEmpty()) << "a finished part is no part any more";
        QFile::remove(local);
    }
}

// A part is never installed on trust: after a resume the whole file must
// still match its SHA256, else it goes and the module fails.
TEST_F(InstallerTest, ResumedFileThatMissesItsDigestIsNotInstalled)
{
    const QString program = addProgram(14, QStringLiteral("p/Listograf.exe"));
    const QByteArray published = randomBytes(5000);
    // A server that changed the file but not its ETag.
    const QByteArray served = published.left(4000) + randomBytes(1000);
    // The digest in the record is that of the published file, while the first answer breaks off
    // after 1000 bytes of it. Those bytes are equal in both builds, so the joined file differs
    // only in its last 1000.
    const auto file = std::make_shared<RangedFile>(
        RangedFile {published, QStringLiteral("\"m1\""), RangedFile::Ranges::Honoured, 1000});
    serveRanged(server, QStringLiteral("/Listograf.exe"), file);
    addEntry(14, QStringLiteral("Listograf"), server.url(QStringLiteral("/Listograf.exe")),
        QString::fromLatin1(sha256(published)));

    // A failed module does not stop the run; its status says it.
    installer().InstallUpdates();
    // The etag stays "m1", so the server honours the range and the client has no sign of the
    // change before it computes the digest. The next Installer is a new object and finds the part
    // on disk.
    file->body = served;
    installer().InstallUpdates();

    // The resumed file misses its digest: one whole download decides.
    const auto sent = server.requestsFor(QStringLiteral("/Listograf.exe"));
    // The first request broke off, the second asked for the rest, and the third fetches the whole
    // file without a range, since the mismatch could have come from the part. The third still
    // misses the digest, so the module fails and no fourth attempt is made.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent.at(1).headers.value(QStringLiteral("range")), QStringLiteral("bytes=1000-"));
    EXPECT_FALSE(sent.at(2).headers.contains(QStringLiteral("range")));
    EXPECT_EQ(readAll(program), QByteArray("stara verzija"));
    EXPECT_EQ(view.statuses.value(0), QStringLiteral("Greška"));
    // The log is not cleared between the two runs, so this counts entries from both. The restart
    // is said once, and so is the final mismatch checked below.
    EXPECT_EQ(entries()
                  .filter(QStringLiteral("Nastavljeno preuzimanje za modul 14 ne odgovara zapisu SHA256; fajl se "
                                         "preuzima ceo iznova"))
                  .size(),
        1)
        << entries().join(u'\n').toStdString();
    EXPECT_TRUE(entries().filter(QStringLiteral("SHA256 fajla")).size() == 1) << entries().join(u'\n').toStdString();
    EXPECT_EQ(downloads(), QStringList {});
    EXPECT_TRUE(QDir(partsFolder(tempFolder)).entryList(QDir::Files).isEmpty());
}

// A server that ignores If-Range and sends the rest of a changed file, one
// that names no validator and one whose validator cannot be sent back: the
// part is never joined to what comes, so only a whole build is installed.
TEST_F(InstallerTest, PartIsJoinedOnlyToTheFileItWasBegunWith)
{
    const QByteArray oldBuild = randomBytes(5000);
    const QByteArray newBuild = randomBytes(5000);
    // In the first two rows the range is sent and answered with 206, but the tag is different or
    // missing, so that answer is dropped and the whole file requested. In the last row the tag
    // holds a carriage return, which cannot stand inside a header; no range is asked for, and the
    // one later request is already the plain one.
    const struct {
        const char* name;
        QString firstTag; // of the answer that broke off
        QString laterTag; // of the file at the second attempt
        QStringList rangesSent; // of the requests after the first
    } cases[] = {
        {"206 of a changed file", QStringLiteral("\"m1\""), QStringLiteral("\"m2\""),
            {QStringLiteral("bytes=1000-"), QString()}},
        {"206 without a validator", QStringLiteral("\"m1\""), QString(), {QStringLiteral("bytes=1000-"), QString()}},
        {"a validator with a bare CR", QStringLiteral("\"a\rb\""), QStringLiteral("\"a\rb\""), {QString()}},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("/s%1/Listograf.exe").arg(++row);
        const auto file
            = std::make_shared<RangedFile>(RangedFile {oldBuild, c.firstTag, RangedFile::Ranges::IfRangeIgnored, 1000});
        serveRanged(server, path, file);
        // Each case uses its own id, 21, 22 or 23, because the MODUL rows are not deleted between
        // passes.
        const QString program = addProgram(20 + row, QStringLiteral("s%1/Listograf.exe").arg(row));
        // Unsigned and without a digest: only the validator can tell the builds apart.
        addEntry(20 + row, QStringLiteral("Listograf"), server.url(path));
        installer().InstallUpdates();
        // The first run must fail and leave its part, or the second would have nothing to resume
        // and the case would prove nothing.
        EXPECT_EQ(view.statuses.value(0), QStringLiteral("Greška"));

        file->body = newBuild;
        file->etag = c.laterTag;
        view.statuses.clear();
        installer().InstallUpdates();

        // A joined file would hold 1000 bytes of the old build and 4000 of the new one. Equality
        // with the new build shows that this did not happen, although no digest was there to catch
        // it.
        EXPECT_EQ(readAll(program), newBuild);
        const auto sent = server.requestsFor(path);
        QStringList rangesSent;
        for (qsizetype i = 1; i < sent.size(); ++i) {
            rangesSent << sent.at(i).headers.value(QStringLiteral("range"));
        }
        EXPECT_EQ(rangesSent, c.rangesSent);
        EXPECT_TRUE(QDir(partsFolder(tempFolder)).entryList(QDir::Files).isEmpty());
        // Emptying the lists gives the next case's entry index 0 again, which the status check
        // above relies on.
        state.offer.UpdProgInfoList.clear();
        state.offer.LocalProgInfoList.clear();
        view.captions.clear();
        view.statuses.clear();
        for (const QString& left : downloads()) {
            QFile::remove(QDir(tempFolder).filePath(left));
        }
    }
}

// A server that answers a range with another part, and a file shorter than
// its Size: neither is installed nor kept, and the next attempt starts over.
TEST_F(InstallerTest, WrongPartOrSizeIsNeitherInstalledNorKept)
{
    const QByteArray content = randomBytes(5000);
    // One object drives all three attempts: the first breaks off at 1000 bytes, the second gets a
    // part with the wrong start, and the third asks for no range and so receives the whole file.
    const auto file = std::make_shared<RangedFile>(
        RangedFile {content, QStringLiteral("\"m1\""), RangedFile::Ranges::WrongStart, 1000});
    serveRanged(server, QStringLiteral("/w/Listograf.exe"), file);
    Installer downloader = installer();
    QString local;
    const QDir parts(partsFolder(tempFolder));

    EXPECT_FALSE(downloader.DownloadFile(server.url(QStringLiteral("/w/Listograf.exe")), local));
    EXPECT_FALSE(downloader.DownloadFile(server.url(QStringLiteral("/w/Listograf.exe")), local));
    // The second attempt must also delete the part. If it stayed, each further attempt would ask
    // for the same range, get the same wrong answer and never finish.
    EXPECT_TRUE(parts.entryList(QDir::Files).isEmpty());
    ASSERT_TRUE(downloader.DownloadFile(server.url(QStringLiteral("/w/Listograf.exe")), local));
    EXPECT_EQ(readAll(local), content);
    EXPECT_FALSE(
        server.requestsFor(QStringLiteral("/w/Listograf.exe")).constLast().headers.contains(QStringLiteral("range")));
    QFile::remove(local);

    const QString program = addProgram(14, QStringLiteral("p/Listograf.exe"));
    offer(14, QStringLiteral("Listograf"), QStringLiteral("/Listograf.exe"), "nova verzija");
    // The record claims 4096 bytes while "nova verzija" has 12. It names no digest, so the size is
    // the only thing that can refuse the file.
    state.offer.UpdProgInfoList.back()->size = 4096;
    installer().InstallUpdates();
    EXPECT_EQ(readAll(program), QByteArray("stara verzija"));
    EXPECT_EQ(view.statuses.value(0), QStringLiteral("Greška"));
    EXPECT_EQ(entries().filter(QStringLiteral("nema veličinu Size=4096")).size(), 1)
        << entries().join(u'\n').toStdString();
    EXPECT_EQ(downloads(), QStringList {});
    EXPECT_TRUE(parts.entryList(QDir::Files).isEmpty());
}

// Parts not written for a week go at start; younger ones stay.
TEST_F(InstallerTest, StalePartsAreRemoved)
{
    // The call returns the path of the parts folder, empty when it cannot be used. The folder is
    // needed first because the two files are then placed in it.
    const QString parts = PartialDownload::privateFolder(tempFolder);
    ASSERT_FALSE(parts.isEmpty());
    const QDateTime now = QDateTime::currentDateTime();
    // The path is given relative to the fixture's folder. "tmp" is the temporary folder from
    // SetUp, so the file lands in the very folder that privateFolder returned.
    const QString old = makeFile(QStringLiteral("tmp/%1/a.part").arg(QFileInfo(parts).fileName()), "staro");
    const QString young = makeFile(QStringLiteral("tmp/%1/b.part").arg(QFileInfo(parts).fileName()), "novo");
    // 8 and 6 days lie on either side of the limit of seven, so the test fails if the limit moves
    // by more than a day or the comparison is turned round.
    for (const auto& [path, age] : {std::pair {old, 8}, std::pair {young, 6}}) {
        QFile f(path);
        // setFileTime works only on an open file, and ReadWrite opens it without truncating it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(-age), QFileDevice::FileModificationTime));
    }

    // The time is passed in, the same value the ages were computed from, so the result does not
    // depend on how long the test takes.
    PartialDownload::removeStale(tempFolder, now);

    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(young));
}

} // namespace
} // namespace vz::test
