#include "InstallTestSupport.h"

#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "config/DM.h"
#include "platform/Clock.h"
#include "platform/RunLock.h"
#include "run/install/InstallFiles.h"
#include "run/install/InstallRecovery.h"
#include "run/install/Installer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz::test {
namespace {

using InstallFiles::ReplaceStep;

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<nema fajla>");
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// Large enough that the copy takes several blocks, so a kill can land inside it.
QByteArray programImage(char fill, int megabytes)
{
    QByteArray image(megabytes * 1024 * 1024, fill);
    image.replace(0, 4, "\177ELF");
    return image;
}

class InstallRecoveryTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList hiddenFiles() const
    {
        return QDir(dir.path()).entryList({QStringLiteral(".~vz*")}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir dir;
    FakeClock clock {QDateTime(QDate(2026, 3, 8), QTime(10, 0))};
    RunLog log {clock, serbianRegionalSettings()};
};

// A real process replaces a 3 MiB module and is killed at each step: the
// module's name always holds the whole old or the whole new file, and the
// next start leaves nothing half-done behind.
TEST_F(InstallRecoveryTest, KilledAtEveryStepTheModuleIsWholeAndTheNextStartCleansUp)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(log.open(dir.path(), QStringLiteral("vz")).isEmpty());
    const QByteArray oldImage = programImage('o', 3);
    const QByteArray newImage = programImage('n', 3);
    const QByteArray olderBackup = "pretprosla verzija";
    struct Case {
        ReplaceStep step;
        bool replaced;
        QByteArray backup;
    };
    const Case cases[] = {
        {ReplaceStep::NewFileOpened, false, olderBackup},
        {ReplaceStep::NewFilePartlyWritten, false, olderBackup},
        {ReplaceStep::NewFileComplete, false, olderBackup},
        {ReplaceStep::BackupMade, false, oldImage},
        {ReplaceStep::Replaced, true, oldImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        const QString module = path(QStringLiteral("Merkantor"));
        const QString backup = Installer::backupName(module);
        const QString download = path(QStringLiteral("download.tmp"));
        // A kill after the backup leaves both names on one file: start afresh.
        QFile::remove(module);
        QFile::remove(backup);
        writeFile(module, oldImage);
        writeFile(backup, olderBackup);
        writeFile(download, newImage);

        QProcess child;
        child.start(
            QStringLiteral(VZ_KILLABLE_REPLACE), {download, module, backup, QString::number(static_cast<int>(c.step))});
        ASSERT_TRUE(child.waitForFinished(60000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();

        EXPECT_EQ(fileContent(module), c.replaced ? newImage : oldImage);
        EXPECT_EQ(fileContent(backup), c.backup);

        InstallRecovery(log).recover({module});
        EXPECT_EQ(fileContent(module), c.replaced ? newImage : oldImage);
        EXPECT_EQ(fileContent(backup), c.backup);
        EXPECT_TRUE(hiddenFiles().isEmpty()) << hiddenFiles().join(QLatin1Char(' ')).toStdString();
    }
}

TEST_F(InstallRecoveryTest, ReplacementKeepsTheOldFileAsBackupAndTheTargetsPermissions)
{
    ASSERT_TRUE(dir.isValid());
    const QString module = path(QStringLiteral("Listograf.exe"));
    writeFile(module, "stara");
    ASSERT_TRUE(QFile::setPermissions(
        module, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup));
    writeFile(path(QStringLiteral("Listograf.old")), "pretprosla");
    writeFile(path(QStringLiteral("novi")), "nova");
    QList<ReplaceStep> steps;

    const InstallFiles::ReplaceResult result = InstallFiles::replaceKeepingBackup(path(QStringLiteral("novi")), module,
        path(QStringLiteral("Listograf.old")), [&steps](ReplaceStep step) { steps << step; });

    EXPECT_EQ(result.error, 0);
    EXPECT_EQ(result.backupError, 0);
    EXPECT_EQ(fileContent(module), QByteArray("nova"));
    EXPECT_EQ(fileContent(path(QStringLiteral("Listograf.old"))), QByteArray("stara"));
    EXPECT_EQ(QFile::permissions(module), QFile::permissions(path(QStringLiteral("Listograf.old"))));
    EXPECT_TRUE(QFileInfo(module).isExecutable());
    EXPECT_EQ(steps,
        QList<ReplaceStep>({ReplaceStep::NewFileOpened, ReplaceStep::NewFilePartlyWritten, ReplaceStep::NewFileComplete,
            ReplaceStep::BackupMade, ReplaceStep::Replaced}));
    EXPECT_TRUE(hiddenFiles().isEmpty());
}

// What older versions left: the module renamed to its backup and the copy
// never done. The start puts the module back and keeps the backup.
TEST_F(InstallRecoveryTest, MissingModuleComesBackFromItsBackupAndIsLogged)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(log.open(dir.path(), QStringLiteral("vz")).isEmpty());
    const QString module = path(QStringLiteral("Merkantor.exe"));
    const QString untouched = path(QStringLiteral("Fibs.exe"));
    writeFile(path(QStringLiteral("Merkantor.old")), "stara verzija");
    writeFile(untouched, "fibs");
    writeFile(path(QStringLiteral(".~vz1a2b.new")), "pola novog");
    const QString noBackup = path(QStringLiteral("Nestao.exe"));

    EXPECT_TRUE(InstallRecovery(log).recover({module, untouched, noBackup}));

    EXPECT_EQ(fileContent(module), QByteArray("stara verzija"));
    EXPECT_EQ(fileContent(path(QStringLiteral("Merkantor.old"))), QByteArray("stara verzija"));
    EXPECT_EQ(fileContent(untouched), QByteArray("fibs"));
    EXPECT_FALSE(QFileInfo::exists(noBackup));
    EXPECT_TRUE(hiddenFiles().isEmpty());
    const QStringList entries = runLogEntries(log);
    ASSERT_EQ(entries.size(), 2) << entries.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(entries.at(0).contains(QStringLiteral(".~vz1a2b.new")));
    EXPECT_TRUE(entries.at(1).startsWith(QStringLiteral("Greška|Fajl '%1' je nedostajao").arg(module)));

    // Nothing left to do the second time.
    EXPECT_FALSE(InstallRecovery(log).recover({module, untouched, noBackup}));
    EXPECT_EQ(runLogEntries(log).size(), 2);
}

// A package killed while unpacking leaves hidden parts of its last batch of
// files in the documents folder and its subfolders; the next start removes
// them, keeps every file already in place, and says so once.
TEST_F(InstallRecoveryTest, KilledUnpackingLeavesNothingHiddenAfterTheNextStart)
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(log.open(dir.path(), QStringLiteral("vz")).isEmpty());
    const QString documents = path(QStringLiteral("Dokumenta"));
    // More files than may wait for their names at once (a thousand), so some
    // are in place at the kill and the rest lies hidden; the refused name
    // ends the process.
    constexpr int Files = 1300;
    const auto name = [](int i) {
        return QStringLiteral("%1/izvestaj%2.txt").arg(i % 2 == 0 ? QStringLiteral("a") : QStringLiteral("b/c")).arg(i);
    };
    ArchiveContent entries;
    for (int i = 0; i < Files; ++i) {
        entries.append({name(i), QByteArray::number(i).repeated(10)});
    }
    entries.append({QStringLiteral("../van.txt"), "napolju"});
    const QString package = path(QStringLiteral("paket.zip"));
    writeZip(package, entries);
    const auto hiddenBelow = [&documents](const QString& pattern = QStringLiteral(".~vz*")) {
        QStringList found;
        QDirIterator it(documents, {pattern}, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            found << it.next();
        }
        return found;
    };
    const auto placedFiles = [&] {
        int placed = 0;
        for (int i = 0; i < Files; ++i) {
            const QString file = documents + QLatin1Char('/') + name(i);
            if (QFileInfo::exists(file)) {
                EXPECT_EQ(fileContent(file), QByteArray::number(i).repeated(10)) << file.toStdString();
                ++placed;
            }
        }
        return placed;
    };

    QProcess child;
    child.start(QStringLiteral(VZ_KILLABLE_UNPACK), {package, documents});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAllStandardError().toStdString();
    const int placed = placedFiles();
    const qsizetype hidden = hiddenBelow(QStringLiteral(".~vz*.part")).size();
    ASSERT_GT(placed, 0);
    ASSERT_EQ(placed + hidden, Files) << "the kill left the hidden parts this test is about";

    InstallRecovery(log).recover({}, {documents});

    EXPECT_EQ(hiddenBelow(), QStringList {});
    EXPECT_EQ(placedFiles(), placed);
    const QStringList logged = runLogEntries(log);
    ASSERT_EQ(logged.size(), 1) << logged.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(logged.at(0),
        QStringLiteral("Info|Obrisano %1 nedovršenih fajlova prekinutog raspakivanja u folderu '%2'")
            .arg(QString::number(hidden), documents));

    // Nothing left to do the second time, and a folder no unpacking was
    // killed in is not searched.
    InstallRecovery(log).recover({}, {documents});
    EXPECT_EQ(runLogEntries(log).size(), 1);
}

// libarchive is loaded at the first unpacking: where the one found cannot be
// loaded, the unpacking fails with a message naming it and nothing is made.
TEST(ArchiveLibraryTest, ALibarchiveThatCannotBeLoadedFailsTheUnpackingWithItsName)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString libraries = folder.filePath(QStringLiteral("lib"));
    ASSERT_TRUE(QDir().mkpath(libraries));
    writeFile(libraries + QStringLiteral("/libarchive.so.13"), "not a library");
    const QString package = folder.filePath(QStringLiteral("paket.zip"));
    writeZip(package, {{QStringLiteral("baza.fdb"), QByteArray("podaci")}});
    const QString documents = folder.filePath(QStringLiteral("Dokumenti"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries);
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(VZ_KILLABLE_UNPACK), {package, documents});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString message = QString::fromUtf8(child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 3) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("Biblioteka za raspakivanje (libarchive) se ne može učitati")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(libraries + QStringLiteral("/libarchive.so.13"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(documents));
}

// A CONFIG database the layer cannot read (a column of another type than the
// program's own schema has, a row the type cannot hold) is said in the run
// log at start in Serbian, never in the layer's English.
TEST_F(InstallRecoveryTest, AnUnreadableConfigDatabaseIsLoggedInSerbianAtStart)
{
    struct Case {
        const char* column;
        const char* value;
        QString expected;
    };
    const QList<Case> cases {
        {"VARCHAR(10)", "'prvi'", QStringLiteral("Polje ID: 'prvi' nije ceo broj.")},
        {"DATE", "'2026-03-08'", QStringLiteral("Polje ID (tip DATE) ne može da se pročita kao ceo broj.")},
    };
    for (const Case& c : cases) {
        TestDatabase db;
        db.exec(QStringLiteral("DROP TABLE MODUL"));
        db.exec(QStringLiteral("CREATE TABLE MODUL (ID %1, FAJL VARCHAR(500), VERZIJA VARCHAR(30), LAST_UPD TIMESTAMP, "
                               "KORISTI_SE SMALLINT)")
                    .arg(QLatin1StringView(c.column)));
        db.exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, KORISTI_SE) VALUES (%1, '/opt/erp/Knjige', 1)")
                    .arg(QLatin1StringView(c.value)));
        TDM1 dm(db.settings());
        RunLog runLog(clock, serbianRegionalSettings());
        RunLock lock(path(QStringLiteral("run.lock")));
        TLocalProgInfoList inventory;
        InstallRecovery::atStart(dm, serbianRegionalSettings(), runLog, lock, inventory);
        const QList<RunLogEntry> entries = runLog.model().entries();
        ASSERT_EQ(entries.size(), 1) << c.column;
        EXPECT_EQ(entries[0].kind, TLogKind::lkError);
        EXPECT_EQ(entries[0].message, QStringLiteral("Provera prekinutog ažuriranja nije uspela: ") + c.expected)
            << c.column;
    }
}

} // namespace
} // namespace vz::test
