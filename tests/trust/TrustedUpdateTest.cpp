/*
 * Runs the real update window against a loopback HTTP server and checks which signed update
 * descriptions it accepts, which it refuses, and what it then installs. The fixture builds program
 * files, a database and one publishing key; a test opens a settings store, publishes a description
 * with its envelope, calls start() and triggers a check. finishCheck and waitForRun must come
 * before the results are read, because the window works asynchronously. Results are read from the
 * page, the run log, the reports the server received, the MODUL table and the bytes on disk.
 * Clock, settings file and server outlive a single window, so a second start() shows what an
 * installation remembers.
 */
#include "TestRunPlatform.h"
#include "TrustTestSupport.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/gui/MainWindowControls.h"
#include "common/gui/Screenshot.h"

#include "app/TfrmVazaZezaduz.h"
#include "app/WindowRunStages.h"
#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/http/TestHttpServer.h"
#include "config/DM.h"
#include "discovery/TrustPolicy.h"
#include "discovery/check/UpdateCheck.h"
#include "logging/RunLog.h"
#include "logging/TLogKind.h"
#include "platform/QSettingsStore.h"
#include "platform/http/PlainHttpClient.h"
#include "run/controller/RunController.h"
#include "run/install/Installer.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <unistd.h>

namespace vz::test {
namespace {

// These are server paths, used both to publish a file and, through server.url(), to build the
// address the installation reads. The signature lies at the description's path with ".sig"
// appended, and the key list further down at the same path with ".keys", so the three names have
// to change together.
const QString UpdateFile = QStringLiteral("/update/update.txt");
const QString SignatureFile = QStringLiteral("/update/update.txt.sig");
const QString ReportScript = QStringLiteral("/logs/writelogfile.php");
// Common beginning of every refusal text. The page joins it to the reason with ". " while the run
// log joins it with ": ", which is why the expectations below build the two strings separately.
const QString Refused = QStringLiteral("Greška u obradi podataka za ažuriranje");

// Gives the digest as 64 lower-case hex digits, the form written after "SHA256=" in a description
// section.
QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray peProgram(pe::VersionParts version)
{
    pe::PeOptions options;
    options.fileVersion = version;
    return pe::buildPe(options);
}

// The real window with its real run stages on a CONFIG database of its own;
// the description, its signature and the module files come from a loopback
// server. The installation trusts `publisher`'s key.
class TrustedUpdateTest : public ::testing::Test {
public:
    // Builds the whole installation before any window exists: folders, database rows, install
    // settings, then the files on the server. The settings store is left out on purpose of the
    // sequence here; each test has to create it before it calls start(), which dereferences it.
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so no test runs without
        // its folder.
        ASSERT_TRUE(folder.isValid());
        programFolder = folder.filePath(QStringLiteral("Programi/Vazazezaduz"));
        QDir().mkpath(programFolder);
        tempFolder = folder.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tempFolder);
        // The pictures' folder lives for the whole process: made before this
        // test's own temporary folder, which goes with the test.
        screenshotFolder();
        // TMPDIR belongs to the whole process, so its value is kept here for TearDown. From now on
        // QDir::tempPath() names tempFolder, which lets the tests look there for leftover
        // downloads. The fixture's own folder was created earlier, with the members, and so lies
        // under the previous temporary path.
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempFolder));

        db = std::make_unique<TestDatabase>();
        // The address must be in the database before a window starts, since this is where the test
        // installation gets the description's location from. The server is a fixture member and
        // already has its address when SetUp runs.
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', :url)"),
            {{QStringLiteral("url"), server.url(UpdateFile)}});
        // This value comes back as the "[KUPAC-9]" prefix in every web report the tests compare.
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'KUPAC-9')"));
        listograf = addProgram(14, QStringLiteral("Programi/Listograf.exe"), {4, 2, 0, 118});
        fibs = addProgram(60, QStringLiteral("Programi/FIBS.exe"), {6, 0, 0, 0});
        // No description below has a section for this module, so it stands for a program that is
        // in use but not offered. Its path is not kept because no test looks at it again.
        addProgram(50, QStringLiteral("Programi/Zovarir.exe"), {5, 0, 0, 1});
        self = addProgram(51, QStringLiteral("Programi/Vazazezaduz/vazazezaduz"), {1, 0, 0, 3});
        dm = std::make_unique<TDM1>(db->settings());
        install.server = db->settings().server;
        install.database = db->settings().database;
        install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
        // The starting point is one directly listed key and no root key. Tests that need other
        // keys overwrite these lists before start().
        install.trustedKeys = {publisher.publicKey()};
        // Answers every report with "1". The texts themselves are not stored here: reports() later
        // takes them out of the requests the server has recorded.
        server.setHandler(ReportScript, [](const TestHttpServer::Request&) {
            TestHttpServer::Reply reply;
            reply.body = "1";
            return reply;
        });
        // The bytes are kept in a member because the tests compute digest and size from exactly
        // what the server hands out, and compare the installed file with them afterwards.
        newListograf = peProgram({4, 2, 0, 119});
        server.setFile(QStringLiteral("/files/Listograf.exe"), newListograf);
        newFibs = peProgram({6, 1, 0, 0});
        server.setFile(QStringLiteral("/files/FIBS.exe"), newFibs);
    }

    void TearDown() override
    {
        // The window goes first, while TMPDIR still names this test's folder and the objects it
        // was given by reference are alive. Only then is the variable put back for the tests that
        // follow in the same process.
        window.reset();
        qputenv("TMPDIR", previousTemp);
    }

    // The file as installed on 1.3.2026, older than every offer's date.
    static void putInstalled(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).path());
        writeProgram(path, content);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        // setFileTime works only on an open file, hence the open above. Without it the file would
        // carry the time of the test run, which is later than the 20.3.2026 written in the
        // sections, and a comparison by date would see nothing newer.
        file.setFileTime(
            QDateTime(QDate(2026, 3, 1), QTime(10, 0), QTimeZone::utc()), QFileDevice::FileModificationTime);
        // A backup left by an earlier install would make the later check that no backup exists
        // fail for the wrong reason, so putting a file back also clears its backup.
        QFile::remove(Installer::backupName(path));
    }

    QString addProgram(int id, const QString& relative, pe::VersionParts version)
    {
        const QString path = folder.filePath(relative);
        // File and MODUL row get the same version, so disk and database agree at the start and a
        // later difference can only come from a run.
        putInstalled(path, peProgram(version));
        db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (:id, :fajl, :verzija, 1)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), path},
                {QStringLiteral("verzija"),
                    QStringLiteral("%1.%2.%3.%4").arg(version[0]).arg(version[1]).arg(version[2]).arg(version[3])}});
        return path;
    }

    // A fresh start on the installation, with the per-user settings as they are.
    TfrmVazaZezaduz& start(const QStringList& arguments = {})
    {
        // The previous window is destroyed before the next one is built, so two never work on the
        // same database and settings at once. Any reference returned by an earlier start() dangles
        // from here on; after a restart, use the new return value or *window.
        window.reset();
        RunPlatform run = platform.make(folder.filePath(QStringLiteral("autostart")));
        // Puts the real run stages into the otherwise faked platform, so a run really downloads,
        // verifies and replaces files while dialogs and restarts are only recorded.
        run.stages = makeWindowRunStages;
        const ProgramInfo program = ProgramInfo::fromArguments(self, arguments);
        window = std::make_unique<TfrmVazaZezaduz>(MainWindowServices {*dm, clock, messages, *settings, install,
                                                       serbianRegionalSettings(), program, std::move(run)},
            std::make_unique<FakeTrayIcon>(FakeTrayIcon::Desktop::WithTray));
        EXPECT_TRUE(window->FormCreate()) << messages.errors.join(QLatin1Char('|')).toStdString();
        // With the timer stopped, a check happens only when a test asks for one. A tick in between
        // would add requests, log entries and reports, and the tests count all three exactly.
        controlsOf(*window).checkNetTimer->stop();
        // Set by hand so that a check does not depend on a connectivity probe having finished
        // first.
        window->connectivity().InternetRadi = true;
        return *window;
    }

    // Publishes a description; without an envelope the signature file answers 404.
    void publish(const QByteArray& description, const std::optional<QByteArray>& envelope)
    {
        server.setFile(UpdateFile, description);
        if (envelope) {
            server.setFile(SignatureFile, *envelope);
        } else {
            // The 404 is set explicitly because an earlier case of the same test may have left an
            // envelope at this path, and the server would go on serving it.
            TestHttpServer::Reply missing;
            missing.status = 404;
            server.setReply(SignatureFile, missing);
        }
    }
    void publishSigned(const QByteArray& description, qint64 serial = 1)
    {
        // The envelope covers exactly the description published with it. To publish a pair that
        // does not match, call publish() with the two parts separately.
        publish(description, sign(description, serial));
    }
    // Returns a complete envelope in the form without a location, unlike TestSigner::sign, which
    // returns the bare signature. It expires at validUntil, 30 days after the fake clock's start
    // and so inside the 90 days that the refusal text for distant expiries names as the limit.
    QByteArray sign(const QByteArray& description, qint64 serial = 1) const
    {
        return publisher.envelope(description, serial, validUntil);
    }

    // Start now, as the user would answer the start dialog.
    void runUpdate(TfrmVazaZezaduz& w)
    {
        // The answer has to be in place before the click, since the click is what opens the start
        // dialog. If the button is disabled, the ASSERT below leaves only this helper; the calling
        // test goes on and fails at its own expectations.
        platform.startAnswer = TStartChoice {};
        ASSERT_TRUE(controlsOf(w).btnStart->isEnabled());
        controlsOf(w).btnStart->click();
        test::waitForRun(w);
    }

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < controlsOf(*window).lvUpdProgData->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = controlsOf(*window).lvUpdProgData->topLevelItem(i);
            texts << item->text(0) + QLatin1Char(' ') + item->text(1) + QLatin1Char('|') + item->text(2);
        }
        return texts;
    }
    // "<kind word>|<text>" of every run log entry that is no routine one.
    QStringList logEntries() const
    {
        // Keeps errors of any text, plus entries of any kind that begin with "Potpis", so both the
        // acceptance of a signature and the warning about its expiry pass. Entries about key lists
        // begin with "Lista" and drop out unless they are errors; the key list test collects those
        // itself.
        QStringList entries;
        for (const RunLogEntry& entry : window->runLog()->model().entries()) {
            if (entry.kind == TLogKind::lkError || entry.message.startsWith(QStringLiteral("Potpis"))) {
                entries << logKindWord(entry.kind) + QLatin1Char('|') + entry.message;
            }
        }
        return entries;
    }
    QStringList reports() const
    {
        // The log script receives its text in the "txt" query parameter. The list covers the whole
        // test, not one window, so callers remember an earlier count and compare only what follows
        // it.
        QStringList texts;
        for (const TestHttpServer::Request& request : server.requestsFor(ReportScript)) {
            texts << request.query.value(QStringLiteral("txt"));
        }
        return texts;
    }
    // The reports once at least `count` have arrived: those the window's own
    // check sends are queued, not awaited.
    QStringList reportsAtLeast(qsizetype count) const
    {
        // The comparison that follows says what was missing.
        static_cast<void>(QTest::qWaitFor([this, count] { return reports().size() >= count; }, 30000));
        // Returns everything that has arrived, not just the first `count` texts, so a surplus
        // report makes the caller's exact comparison fail. The count is cumulative over the test:
        // a caller expecting one new report asks for reportsBefore + 1.
        return reports();
    }
    QString version(int id) const
    {
        // Reads the version recorded in the database, which a run updates apart from the file. The
        // tests check both, because a module counts as installed only when bytes and row have
        // changed together.
        return QueryScalar(&dm->DBConfig, QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID=%1").arg(id), 0,
            serbianRegionalSettings());
    }
    qsizetype downloadsOf(const QString& name) const
    {
        return server.requestsFor(QStringLiteral("/files/") + name).size();
    }

    // Declared first and therefore destroyed last, after the window and database that use files
    // below it. Its template is evaluated while TMPDIR still has its previous value.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vztrust_XXXXXX")};
    QString programFolder;
    QString tempFolder;
    QByteArray previousTemp;
    QString listograf;
    QString fibs;
    QString self;
    QByteArray newListograf;
    QByteArray newFibs;
    // Stands before the database, the data module and the window, so it is destroyed after them
    // and can still answer whatever they send while closing.
    TestHttpServer server;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    // Null until a test creates it over "user.ini". Keeping the file between two calls of start()
    // keeps the serials and key list versions accepted so far; deleting it gives an installation
    // that has accepted nothing yet.
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    // No time zone is given, so this is local time. Expected texts such as "2026-04-10T10:00" for
    // a clock nine days later hold only where local time is two hours ahead of UTC in April: 12:00
    // local is 10:00Z, one hour after the 09:00Z at which the expired envelopes end.
    FakeClock clock {QDateTime(QDate(2026, 4, 1), QTime(12, 0))};
    const QDateTime validUntil {QDate(2026, 5, 1), QTime(0, 0), QTimeZone::utc()};
    RecordingMessageBoxes messages;
    TestRunPlatform platform;
    // Generated anew for each test, so key ids differ from run to run and the expected messages
    // must take them from keyId().
    TestSigner publisher;
    // Declared last so that it is destroyed before the services it refers to.
    std::unique_ptr<TfrmVazaZezaduz> window;
};

// A signed section carries the file's digest and size.
QByteArray listografSection(const QByteArray& version, const QByteArray& digest, const QString& url, qint64 size)
{
    // Digest and size are separate parameters, not computed from one file, so that a case can
    // state one correctly and the other wrongly. The date is later than the installed file's
    // 1.3.2026, and the lines end in CR LF.
    return "[14]\r\nVer=" + version + "\r\nDatVer=20.3.2026\r\nURL=" + url.toUtf8() + "\r\nSHA256=" + digest
        + "\r\nSize=" + QByteArray::number(size) + "\r\n";
}

// Every way of slipping a description past the signature check: each is
// refused before a key of it is read, so nothing is offered, downloaded or
// installed, and the page, the run log and the web log say which check failed.
TEST_F(TrustedUpdateTest, ForgedDescriptionsAreRefusedBeforeTheyAreRead)
{
    // Has a perfectly good key that is simply not listed, so its envelopes verify mathematically
    // and can be refused only for who signed them.
    const TestSigner stranger;
    const QString publisherId = QString::fromLatin1(publisher.keyId());
    // Everything in this section is true: version, address, digest and size all match the file on
    // the server. If a case lets it through, a row appears, so an empty list shows that the
    // signature check stopped it and not some mistake in the section.
    const QByteArray attack = listografSection(
        "4.2.0.119", sha256(newListograf), server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    // Names the version already installed, so accepting it raises the stored serial without
    // offering anything. Its digest and size belong to different files, which does not matter
    // because nothing is downloaded for it.
    const QByteArray nothingNew = listografSection("4.2.0.118", sha256(peProgram({4, 2, 0, 118})),
        server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    struct Case {
        const char* name;
        // Runs after the settings and key list have been reset and before the window is started,
        // so a case may change the keys, publish, or even run a complete check of its own first.
        std::function<void(TrustedUpdateTest&)> arrange;
        QString check; // the web log's name of the check
        QString reason;
    };
    const QList<Case> cases {
        {"one byte of the description changed",
            [&](TrustedUpdateTest& t) {
                QByteArray changed = attack;
                changed[changed.indexOf("4.2.0.119") + 8] = '8'; // "4.2.0.118": the byte 0x39 became 0x38
                // The envelope is genuine and its signature verifies, but the digest inside it is
                // that of the unchanged text. The refusal is therefore a digest mismatch and not
                // an invalid signature.
                t.publish(changed, t.sign(attack));
            },
            QStringLiteral("description digest mismatch"),
            QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).")},
        {"one byte of the envelope changed",
            [&](TrustedUpdateTest& t) {
                QByteArray envelope = t.sign(attack, 3);
                // "Serial: " is eight characters long, so index + 8 is the digit 3 itself. The
                // description still matches the digest in the envelope; only the signed lines have
                // changed, which leaves the signature as the one check that can fail.
                envelope[envelope.indexOf("Serial: 3") + 8] = '2';
                t.publish(attack, envelope);
            },
            QStringLiteral("signature invalid"),
            QStringLiteral("Potpis opisa ažuriranja nije ispravan (ključ %1).").arg(publisherId)},
        {"signed by a key that is not listed",
            [&](TrustedUpdateTest& t) { t.publish(attack, stranger.envelope(attack, 1, t.validUntil)); },
            QStringLiteral("key not trusted"),
            QStringLiteral("Opis ažuriranja je potpisan ključem koji nije među pouzdanim (%1).")
                .arg(QString::fromLatin1(stranger.keyId()))},
        {"no signature file", [&](TrustedUpdateTest& t) { t.publish(attack, std::nullopt); },
            QStringLiteral("signature missing"),
            QStringLiteral("Opis ažuriranja nije potpisan: fajl sa potpisom nije dostupan (HTTP 404 Not Found: %1).")
                .arg(server.url(SignatureFile))},
        {"expired",
            [&](TrustedUpdateTest& t) {
                // Valid until 09:00Z on the very day the clock shows 10:00Z, so it lapsed one hour
                // ago. Key, digest and signature are all in order.
                t.publish(attack,
                    t.publisher.envelope(attack, 1, QDateTime(QDate(2026, 4, 1), QTime(9, 0), QTimeZone::utc())));
            },
            QStringLiteral("signature expired"),
            QStringLiteral("Potpis opisa ažuriranja je istekao (važio je do 2026-04-01T09:00:00Z).")},
        {"an older serial after a newer one was accepted",
            [&](TrustedUpdateTest& t) {
                // Two starts are needed here. The first accepts serial 5 and stores it in the
                // settings; the window the loop starts afterwards reads the same settings and
                // meets serial 4. The log of the first window has to be checked inside this case,
                // because the next start() discards it.
                t.publishSigned(nothingNew, 5);
                TfrmVazaZezaduz& started = t.start();
                started.CheckForUpdates();
                test::finishCheck(started.updateCheck());
                test::waitForRun(started);
                ASSERT_TRUE(t.logEntries().contains(
                    QStringLiteral("OK|Potpis opisa ažuriranja je ispravan (ključ %1, serijski broj 5, važi do "
                                   "2026-05-01T00:00:00Z).")
                        .arg(publisherId)));
                t.publishSigned(attack, 4);
            },
            QStringLiteral("serial older than accepted"),
            QStringLiteral(
                "Opis ažuriranja je stariji od već prihvaćenog: serijski broj 4, a prihvaćen je 5 (ključ %1).")
                .arg(publisherId)},
        {"a valid envelope of another description",
            [&](TrustedUpdateTest& t) { t.publish(attack, t.sign(nothingNew, 9)); },
            QStringLiteral("description digest mismatch"),
            QStringLiteral("Opis ažuriranja ne odgovara svom potpisu (SHA256 se razlikuje).")},
        {"signed by a key that was rotated out",
            [&](TrustedUpdateTest& t) {
                // Leaves the publisher out of the list, as after a completed rotation. The loop
                // puts the key back before each case, so this does not reach the next one.
                t.install.trustedKeys = {stranger.publicKey()};
                t.publishSigned(attack);
            },
            QStringLiteral("key not trusted"),
            QStringLiteral("Opis ažuriranja je potpisan ključem koji nije među pouzdanim (%1).").arg(publisherId)},
        {"an endless signature file",
            [&](TrustedUpdateTest& t) {
                t.server.setFile(UpdateFile, attack);
                TestHttpServer::Reply endless;
                // A genuine envelope followed by 1 MiB of '#'. Since it starts correctly, only the
                // limit of 4096 bytes can refuse it; with the Content-Length left out, the excess
                // shows up only while the body is being read.
                endless.body = t.sign(attack) + QByteArray(1 << 20, '#');
                endless.withContentLength = false;
                t.server.setReply(SignatureFile, endless);
            },
            QStringLiteral("signature malformed"),
            QStringLiteral("Potpis opisa ažuriranja nije ispravnog oblika: fajl sa potpisom je veći od 4096 bajtova.")},
        {"a web page for a signature",
            [&](TrustedUpdateTest& t) { t.publish(attack, "<html><body>Stranica ne postoji</body></html>\n"); },
            QStringLiteral("signature malformed"),
            QStringLiteral("Potpis opisa ažuriranja nije ispravnog oblika: red 1 treba da počne sa 'Format: '.")},
    };
    const QByteArray installed = readAll(listograf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case begins with empty settings. Otherwise the serial 5 accepted in one case would
        // turn the serial 1 of a later one into "older than accepted", and that case would fail on
        // the wrong check.
        QFile::remove(folder.filePath(QStringLiteral("user.ini")));
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        install.trustedKeys = {publisher.publicKey()};
        // Taken before arrange, so a report sent by a check inside arrange would count too. The
        // case with two starts thereby also shows that its first, accepted check reported nothing.
        const qsizetype reportsBefore = reports().size();
        c.arrange(*this);
        TfrmVazaZezaduz& w = start();

        w.CheckForUpdates();

        test::finishCheck(w.updateCheck());
        test::waitForRun(w);

        EXPECT_TRUE(controlsOf(w).lblStartError->isVisibleTo(&w));
        // Compares the whole text, so the reason has to name the failed check exactly; being
        // refused for another reason does not pass.
        EXPECT_EQ(controlsOf(w).lblStartError->text(), Refused + QStringLiteral(". ") + c.reason);
        EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
        EXPECT_EQ(rows(), QStringList {});
        EXPECT_TRUE(w.offer().UpdProgInfoList.empty());
        EXPECT_FALSE(w.offer().ImaNovaVerzija);
        // Exact equality with a single entry also excludes an "OK|Potpis..." line, which would
        // mean that the signature had been accepted before the refusal.
        EXPECT_EQ(logEntries(),
            QStringList {QStringLiteral("Greška|%1: %2 Nova provera za 5 minuta.").arg(Refused, c.reason)});
        EXPECT_EQ(reportsAtLeast(reportsBefore + 1).mid(reportsBefore),
            QStringList {QStringLiteral("[KUPAC-9] Update description refused (%1): %2").arg(c.check, c.reason)});
        // Qt ignores click() on a disabled button. The dialog counter and the download count run
        // over all cases, so zero here covers the earlier cases as well.
        controlsOf(w).btnStart->click();
        test::waitForRun(w);
        EXPECT_EQ(platform.startDialogShown, 0);
        EXPECT_EQ(downloadsOf(QStringLiteral("Listograf.exe")), 0);
        EXPECT_EQ(readAll(listograf), installed);
        EXPECT_EQ(version(14), QStringLiteral("4.2.0.118"));
        EXPECT_EQ(QDir(tempFolder).entryList(QDir::Files), QStringList {}) << "the description file is removed";
    }
}

// Keys are rotated by listing the new one beside the old one; a description
// published again under the same serial is the same publication.
TEST_F(TrustedUpdateTest, RotatedKeysAndTheSameSerialAreAccepted)
{
    const TestSigner successor;
    install.trustedKeys = {publisher.publicKey(), successor.publicKey()};
    // One store serves all three starts below, so the serial accepted by the first window is known
    // to the others.
    settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
    const QByteArray offer = listografSection(
        "4.2.0.119", sha256(newListograf), server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    publish(offer, successor.envelope(offer, 1, validUntil));

    TfrmVazaZezaduz& w = start();
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w)) << controlsOf(w).lblStartError->text().toStdString();
    EXPECT_EQ(rows(), QStringList {QStringLiteral("Listograf.exe 4.2.0.119|")});
    EXPECT_EQ(logEntries(),
        QStringList {QStringLiteral("OK|Potpis opisa ažuriranja je ispravan (ključ %1, serijski broj 1, "
                                    "važi do 2026-05-01T00:00:00Z).")
                         .arg(QString::fromLatin1(successor.keyId()))});
    // The accepted serial is stored under a name derived from the key id, as text.
    EXPECT_EQ(settings->readString(TrustPolicy::serialSettingName(successor.keyId()), QString()), QStringLiteral("1"));

    // The old key, still listed, and the same serial again at a new start.
    publish(offer, publisher.envelope(offer, 1, validUntil));
    {
        TfrmVazaZezaduz& started = start();
        started.CheckForUpdates();
        test::finishCheck(started.updateCheck());
        test::waitForRun(started);
    }
    EXPECT_EQ(rows(), QStringList {QStringLiteral("Listograf.exe 4.2.0.119|")});
    // Returns to the key whose serial 1 is already stored from the first start. An equal serial
    // passes here because the content is the same; the fault test below shows the same serial with
    // other content being refused.
    publish(offer, successor.envelope(offer, 1, validUntil));
    {
        TfrmVazaZezaduz& started = start();
        started.CheckForUpdates();
        test::finishCheck(started.updateCheck());
        test::waitForRun(started);
    }
    EXPECT_EQ(rows(), QStringList {QStringLiteral("Listograf.exe 4.2.0.119|")});
    // No refusal went to the web log: only each start's offer.
    EXPECT_EQ(reportsAtLeast(3),
        QStringList(3, QStringLiteral("[KUPAC-9] New version: offered modulid: 14, version: 4.2.0.119")));

    // The first window, `w`, was destroyed by the later starts, so the run must go through
    // *window.
    runUpdate(*window);
    EXPECT_EQ(readAll(listograf), newListograf);
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.119"));
}

// The check every few seconds must not flood the logs with a forgotten
// re-signing: once per start, while the page keeps saying it.
TEST_F(TrustedUpdateTest, AnExpiredDescriptionIsReportedOncePerStart)
{
    settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
    const QByteArray offer = listografSection(
        "4.2.0.119", sha256(newListograf), server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    const QDateTime expired(QDate(2026, 4, 1), QTime(9, 0), QTimeZone::utc());
    // Expired one hour before the clock's start but otherwise correctly signed, so expiry is the
    // single reason for a refusal.
    publish(offer, publisher.envelope(offer, 1, expired));
    const QString reason = QStringLiteral("Potpis opisa ažuriranja je istekao (važio je do 2026-04-01T09:00:00Z).");

    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    for (int tick = 0; tick < 4; ++tick) {
        ASSERT_TRUE(test::tickConnectivity(w));
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        // One second beyond the retry pause, so the next tick really checks again. Without the
        // step, later ticks would fall inside the pause and the count of four requests for the
        // description would not be reached.
        clock.advanceSeconds(UpdateCheck::RetryPauseSecs + 1);
        // Another expired publication comes in between: still the same news.
        const QByteArray another = offer + "; " + QByteArray::number(tick) + "\r\n";
        // Serials run 2, 3, 4, 5 as the text changes, so neither a reused nor an older serial can
        // become the reason. Tick 0 reads serial 1 and tick 3 reads serial 4; serial 5 stays on
        // the server and is what the second start finds.
        publish(another, publisher.envelope(another, 2 + tick, expired));
    }
    EXPECT_EQ(server.requestsFor(UpdateFile).size(), 4);
    EXPECT_EQ(controlsOf(w).lblStartError->text(), Refused + QStringLiteral(". ") + reason);
    EXPECT_EQ(
        logEntries(), QStringList {QStringLiteral("Greška|%1: %2 Nova provera za 5 minuta.").arg(Refused, reason)});
    EXPECT_EQ(reportsAtLeast(1).size(), 1);

    // The settings are the same as before, yet the message is expected again, so the memory of
    // having reported it belongs to the running window and must not be moved into the stored
    // settings.
    TfrmVazaZezaduz& again = start({QStringLiteral("-m")});
    ASSERT_TRUE(test::tickConnectivity(again));
    test::finishCheck(again.updateCheck());
    test::waitForRun(again);
    EXPECT_EQ(logEntries().size(), 1) << "a new start says it again";
    EXPECT_EQ(reportsAtLeast(2).size(), 2);
}

// Under a signed description every byte installed is covered by the
// signature: a module whose file does not match, one without a digest, one
// that grows beyond its Size, and an older file of the program itself are
// not installed; whatever else was offered still is.
TEST_F(TrustedUpdateTest, ModulesThatBreakTheSignedPromiseAreNotInstalled)
{
    const QString fibsUrl = server.url(QStringLiteral("/files/FIBS.exe"));
    // A correct section for a second module, appended in every case. It shows that one bad section
    // or file stops only its own module and not the rest of the description.
    const QByteArray fibsSection = "[60]\r\nVer=6.1.0.0\r\nDatVer=20.3.2026\r\nURL=" + fibsUrl.toUtf8()
        + "\r\nSHA256=" + sha256(newFibs) + "\r\nSize=" + QByteArray::number(newFibs.size()) + "\r\n";
    const QString listografUrl = server.url(QStringLiteral("/files/Listograf.exe"));
    // A pattern, because download names contain changing hex digits. The folder is escaped since a
    // path may hold characters with a meaning in a regular expression; the ".exe" ending is
    // optional.
    const QString download = QRegularExpression::escape(tempFolder) + QStringLiteral("/~[0-9A-F]+\\.tmp(\\.exe)?");
    struct Case {
        const char* name;
        QStringList arguments;
        // Returns the unsigned text; the loop signs it with the listed key. All these descriptions
        // are therefore accepted as a whole, and what fails is a promise made about a single
        // module.
        std::function<QByteArray(TrustedUpdateTest&)> arrange; // gives the description
        QString attacked; // the module file that must stay as it was
        // Separates the two points of refusal: 0 when the section is rejected while the
        // description is read, 1 when the file was fetched, wholly or in part, and then rejected.
        qsizetype attackedDownloads;
        QStringList errors; // the run log's error entries, as patterns
    };
    const QList<Case> cases {
        {"all as signed", {},
            [&](TrustedUpdateTest& t) {
                return listografSection("4.2.0.119", sha256(t.newListograf), listografUrl, t.newListograf.size())
                    + fibsSection;
            },
            QString(), 1, {}},
        {"a module file that does not match its digest", {},
            [&](TrustedUpdateTest& t) {
                // One extra byte under the digest makes it miss the served file, while Size stays
                // correct, so the download completes and fails at the digest.
                return listografSection("4.2.0.119", sha256(t.newListograf + "x"), listografUrl, t.newListograf.size())
                    + fibsSection;
            },
            listograf, 1,
            {QStringLiteral("SHA256 fajla '%1' ne odgovara zapisu za modul 14; fajl nije instaliran").arg(download)}},
        {
            "a section without a digest",
            {},
            [&](TrustedUpdateTest&) {
                return "[14]\r\nVer=4.2.0.119\r\nDatVer=20.3.2026\r\nURL=" + listografUrl.toUtf8() + "\r\n"
                    + fibsSection;
            },
            listograf,
            0,
            {QRegularExpression::escape(QStringLiteral("Sekcija [14] nije prihvaćena: potpisan opis ažuriranja mora za "
                                                       "svaki modul da navede SHA256."))},
        },
        {
            "a module file that grows beyond its Size",
            {},
            [&](TrustedUpdateTest& t) {
                TestHttpServer::Reply endless;
                endless.body = t.newListograf + QByteArray(4 << 20, '\0');
                // The body is the new program plus 4 MiB of zeros, and the section's digest is
                // that of this whole body. The digest could thus not refuse it; Size=4096 must.
                // Without a Content-Length the client learns of the excess only by counting the
                // bytes as they arrive.
                endless.withContentLength = false;
                t.server.setReply(QStringLiteral("/files/Listograf.exe"), endless);
                return listografSection("4.2.0.119", sha256(endless.body), listografUrl, 4096) + fibsSection;
            },
            listograf,
            1,
            {QRegularExpression::escape(QStringLiteral("Greška u preuzimanju sa lokacije %1 fajl prelazi veličinu "
                                                       "Size=4096 iz opisa ažuriranja; preuzimanje je prekinuto.")
                                            .arg(listografUrl))},
        },
        {
            "a module file announced larger than its Size",
            {},
            [&](TrustedUpdateTest& t) {
                // One byte less than the true size, with the correct digest. The served file is in
                // order, so this shows that Size is a strict upper limit.
                return listografSection("4.2.0.119", sha256(t.newListograf), listografUrl, t.newListograf.size() - 1)
                    + fibsSection;
            },
            listograf,
            1,
            {QRegularExpression::escape(QStringLiteral("Greška u preuzimanju sa lokacije %1 fajl prelazi veličinu "
                                                       "Size=%2 iz opisa ažuriranja; preuzimanje je prekinuto.")
                                            .arg(listografUrl)
                                            .arg(newListograf.size() - 1))},
        },
        {"an older file of this program, compared by date", {QStringLiteral("-c"), QStringLiteral("1")},
            [&](TrustedUpdateTest& t) {
                const QByteArray older = peProgram({1, 0, 0, 2});
                t.server.setFile(QStringLiteral("/files/vazazezaduz"), older);
                return "[51]\r\nVer=1.0.0.9\r\nDatVer=20.3.2026\r\nURL="
                    + t.server.url(QStringLiteral("/files/vazazezaduz")).toUtf8() + "\r\nSHA256=" + sha256(older)
                    + "\r\nSize=" + QByteArray::number(older.size()) + "\r\n" + fibsSection;
            },
            self, 1,
            {QStringLiteral(
                 "Nova verzija programa VazaZezaduz \\(1\\.0\\.0\\.2\\) je starija od pokrenute \\(1\\.0\\.0\\.3\\); "
                 "fajl '%1' nije instaliran i neće se ponovo preuzimati dok se opis ažuriranja ne promeni")
                    .arg(QRegularExpression::escape(tempFolder) + QStringLiteral("/~[0-9A-F]+\\.tmp")),
                QRegularExpression::escape(
                    QStringLiteral("Nova verzija programa VazaZezaduz nije instalirana; ostali moduli se "
                                   "ažuriraju bez ponovnog pokretanja programa"))}},
    };
    const QByteArray oldListograf = readAll(listograf);
    const QByteArray oldFibs = readAll(fibs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.filePath(QStringLiteral("user.ini")));
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        // An earlier case may have installed either program, so bytes, file date and backup are
        // restored here and the versions in the database just below. If one of them were left out,
        // the next case would find nothing to update.
        putInstalled(listograf, oldListograf);
        putInstalled(fibs, oldFibs);
        db->exec(QStringLiteral("UPDATE MODUL SET VERZIJA = '4.2.0.118' WHERE ID = 14"));
        db->exec(QStringLiteral("UPDATE MODUL SET VERZIJA = '6.0.0.0' WHERE ID = 60"));
        // Some cases replace the reply at this path with an endless one; this brings back the
        // plain file before arrange runs.
        server.setFile(QStringLiteral("/files/Listograf.exe"), newListograf);
        const QByteArray attackedBefore = c.attacked.isEmpty() ? QByteArray() : readAll(c.attacked);
        // Counts requests of every kind, and serves below as the offset from which this case's own
        // requests begin.
        const qsizetype downloadsBefore = server.requests().size();
        publishSigned(c.arrange(*this));
        TfrmVazaZezaduz& w = start(c.arguments);
        w.CheckForUpdates();
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        // The page must show no error even in the bad cases: the signature is valid, so a faulty
        // module is left out without refusing the description.
        ASSERT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w)) << controlsOf(w).lblStartError->text().toStdString();

        const qsizetype informations = messages.informations.size();
        runUpdate(w);

        // A module the run fetched and refused is named at the end; one refused
        // when the description was read was never offered to the run.
        const bool refusedByTheRun = !c.attacked.isEmpty() && c.attackedDownloads > 0;
        // The closing message is compared with the text the controller builds for the same list. A
        // file refused during the run is named in it; with an empty list it is the ordinary
        // closing text.
        EXPECT_EQ(messages.informations.mid(informations),
            QStringList {RunController::endOfRunText(
                refusedByTheRun ? QStringList {QFileInfo(c.attacked).fileName()} : QStringList {})});
        QStringList errors;
        for (const QString& entry : logEntries()) {
            if (entry.startsWith(QStringLiteral("Greška|"))) {
                // "Greška|" is seven UTF-16 units, since "š" counts as one in a QString, so mid(7)
                // leaves the bare message.
                errors << entry.mid(7);
            }
        }
        // Must be fatal, because the loop below indexes c.errors with the positions of `errors`.
        ASSERT_EQ(errors.size(), c.errors.size()) << errors.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < errors.size(); ++i) {
            EXPECT_TRUE(
                QRegularExpression(QLatin1Char('^') + c.errors[i] + QLatin1Char('$')).match(errors[i]).hasMatch())
                << errors[i].toStdString();
        }
        if (!c.attacked.isEmpty()) {
            EXPECT_EQ(readAll(c.attacked), attackedBefore) << "nothing of it installed";
            EXPECT_FALSE(QFileInfo::exists(Installer::backupName(c.attacked)));
            qsizetype fetched = 0;
            for (const TestHttpServer::Request& request : server.requests().mid(downloadsBefore)) {
                // Adds one for each request whose path is that of the module under test; the paths
                // of the description, its signature, the reports and the other module do not
                // match.
                fetched += request.path == QStringLiteral("/files/") + QFileInfo(c.attacked).fileName() ? 1 : 0;
            }
            EXPECT_EQ(fetched, c.attackedDownloads);
        } else {
            EXPECT_EQ(readAll(listograf), newListograf);
        }
        EXPECT_EQ(readAll(fibs), newFibs) << "the rest of the file still works";
        EXPECT_EQ(version(60), QStringLiteral("6.1.0.0"));
        // Looks for the program's own path among everything the platform was asked to open. In the
        // case with the older program file a match would mean a restart had been requested
        // although nothing was installed.
        EXPECT_EQ(platform.opener->opened.filter(self), QStringList {}) << "no restart into another program";
        // Neither installed nor refused downloads stay (the empty name holders do).
        const QFileInfoList left = QDir(tempFolder).entryInfoList({QStringLiteral("~*")}, QDir::Files);
        qsizetype downloads = 0;
        for (const QFileInfo& file : left) {
            // Placeholders of zero length may stay and are not counted; a file with content is a
            // download that was not cleared away. Removing them all lets the next case count from
            // nothing.
            downloads += file.size() > 0 ? 1 : 0;
            QFile::remove(file.filePath());
        }
        EXPECT_EQ(downloads, 0);
    }
}

// What a hostile or broken server publishes, as the web server answers it:
// validators for both files (304 to a matching If-None-Match), a Date, and
// the signature's status.
struct Publication {
    // The handlers read these fields at each request, so a case changes what the server publishes
    // by assigning to them between two checks, without registering anything anew.
    QByteArray description;
    QByteArray envelope;
    QDateTime serverDate; // invalid: no Date header
    // Anything other than 200 is sent in place of the envelope, without a body or an ETag.
    int signatureStatus = 200;
    QString signatureRetryAfter;
    int trickleBytesPerSecond = 0; // of the description
};

QString httpDateOf(const QDateTime& time)
{
    // HTTP dates use English day and month names and GMT, so the C locale is used instead of the
    // machine's. 12:00 local time on 20 April 2026, two hours ahead of UTC, becomes "Mon, 20 Apr
    // 2026 10:00:00 GMT".
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

void serveValidated(
    TestHttpServer& server, const QString& path, const std::shared_ptr<Publication>& published, bool signature)
{
    // The shared pointer is captured by value, so the publication lives as long as the handler,
    // even after the loop that created it has moved on to the next case.
    server.setHandler(path, [published, signature](const TestHttpServer::Request& request) {
        TestHttpServer::Reply reply;
        const QByteArray& body = signature ? published->envelope : published->description;
        // The tag is taken from the content, so equal bytes give an equal tag. Signing an
        // unchanged description again therefore changes only the envelope's tag: the description
        // answers 304 and the new signature arrives with 200.
        const QString etag = QStringLiteral("\"%1\"").arg(
            QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(12)));
        if (published->serverDate.isValid()) {
            reply.headers.insert(QStringLiteral("Date"), httpDateOf(published->serverDate));
        }
        // Comes before the ETag comparison, so a failing signature stays a failure even for a
        // client that holds a matching tag.
        if (signature && published->signatureStatus != 200) {
            reply.status = published->signatureStatus;
            if (!published->signatureRetryAfter.isEmpty()) {
                reply.headers.insert(QStringLiteral("Retry-After"), published->signatureRetryAfter);
            }
            return reply;
        }
        reply.headers.insert(QStringLiteral("ETag"), etag);
        if (request.headers.value(QStringLiteral("if-none-match")) == etag) {
            reply.status = 304;
            return reply;
        }
        reply.body = body;
        if (!signature) {
            reply.trickleBytesPerSecond = published->trickleBytesPerSecond;
        }
        return reply;
    });
}

// The faults a slow, tricky or lying network found, each against the real
// window, its real check and the real HTTP client: what the page, the run
// log and the web log say, and that nothing is installed on the lie.
TEST_F(TrustedUpdateTest, HostileNetworkFaults)
{
    const TestSigner successor;
    const QString listografUrl = server.url(QStringLiteral("/files/Listograf.exe"));
    const QByteArray offer = listografSection("4.2.0.119", sha256(newListograf), listografUrl, newListograf.size());
    const QByteArray nothingNew
        = listografSection("4.2.0.118", sha256(peProgram({4, 2, 0, 118})), listografUrl, newListograf.size());
    // Cases move the clock relative to this value, and the loop sets it back, because a later
    // clock would change what counts as expired in the next case.
    const QDateTime start2026 = clock.now();
    const auto utc = [](int month, int day, int hour = 0) {
        return QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone::utc());
    };
    struct Case {
        const char* name;
        // Publishes, checks as often as the case needs, and leaves the last
        // publication on the server for the final check.
        std::function<void(TrustedUpdateTest&, Publication&, const std::function<void()>& check)> arrange;
        QString page; // the Start page's error text at the end; empty: none shown
        QStringList logged; // run log entries (kind|text) the case must have written, as patterns
        QStringList reported; // web log texts, as patterns
        QStringList offered; // the rows offered at the end
        bool requireLocation = false; // [Trust] RequireLocation
    };
    const QString id = QString::fromLatin1(publisher.keyId());
    const QString successorId = QString::fromLatin1(successor.keyId());
    // Messages contain dots, brackets and parentheses, so fixed text is escaped and only the
    // variable parts, such as seconds or transfer figures, are written as patterns.
    const auto esc = [](const QString& text) { return QRegularExpression::escape(text); };
    const QList<Case> cases {
        {"slow retrieval: the description at 2 bytes a second",
            [&](TrustedUpdateTest&, Publication& p, const std::function<void()>& check) {
                p.description = offer;
                p.envelope = sign(offer, 1);
                // Far below the 1000 bytes a second the loop configures as the minimum. Counting
                // the final one, the description is tried three times, yet one log entry and one
                // report are expected, so repeated failures must not repeat the message.
                p.trickleBytesPerSecond = 2;
                check();
                check();
            },
            QStringLiteral("Greška u preuzimanju podataka za ažuriranje. prenos je prespor: za \\d+ s stiglo je \\d+ "
                           "bajtova, a najmanja dozvoljena prosečna brzina je 1000 bajtova u sekundi; prenos je "
                           "prekinut: .*"),
            {QStringLiteral("Greška\\|Greška u preuzimanju podataka za ažuriranje: prenos je prespor: .*")},
            {QStringLiteral("Update description download too slow: prenos je prespor: .*")}, {}},
        {"a re-signed publication over an unchanged description, under 304",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>& check) {
                p.description = offer;
                // Ends two days after the clock's start, which is accepted but brings the warning
                // about an approaching expiry.
                p.envelope = t.publisher.envelope(offer, 1, utc(4, 3));
                check();
                // Renewed before it expires; the description answers 304 from now on.
                p.envelope = t.publisher.envelope(offer, 2, utc(4, 30));
                // The clock now shows 6 April: past the first envelope's 3 April, before the
                // second one's 30 April. The description answers 304, so the client has to judge
                // the text it already holds by the newly fetched envelope; judged by the old one
                // it would be expired.
                t.clock.set(start2026.addDays(5));
                check();
            },
            QString(),
            {esc(QStringLiteral("OK|Potpis opisa ažuriranja je ispravan (ključ %1, serijski broj 2, važi do "
                                "2026-04-30T00:00:00Z).")
                     .arg(id)),
                esc(QStringLiteral("Info|Potpis opisa ažuriranja uskoro ističe (važi do 2026-04-03T00:00:00Z, ključ "
                                   "%1, serijski broj 1); izdavač treba da ga obnovi.")
                        .arg(id))},
            {esc(QStringLiteral("Update description signature expires soon: 2026-04-03T00:00:00Z (key %1, serial 1)")
                     .arg(id)),
                esc(QStringLiteral("New version: offered modulid: 14, version: 4.2.0.119"))},
            {QStringLiteral("Listograf.exe 4.2.0.119|")}},
        {"rollback across a key rotation",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>& check) {
                p.description = nothingNew;
                // The publisher's serial 11 is followed by serial 12 from the other listed key.
                // The final envelope carries 11 again under the first key, so a comparison with
                // that key's own last serial would not call it older. The expected text names 12,
                // which means that the highest serial counts across keys.
                p.envelope = t.publisher.envelope(nothingNew, 11, t.validUntil);
                check();
                p.envelope = successor.envelope(nothingNew, 12, t.validUntil);
                check();
                // Key 1's serial 11, withdrawn under the rotation, replayed.
                p.description = offer;
                p.envelope = t.publisher.envelope(offer, 11, t.validUntil);
            },
            Refused
                + esc(QStringLiteral(". Opis ažuriranja je stariji od već prihvaćenog: serijski broj 11, a prihvaćen "
                                     "je 12 (ključ %1).")
                          .arg(id)),
            {}, {QStringLiteral("Update description refused \\(serial older than accepted\\): .*")}, {}},
        {"a clock set back accepts no expired signature",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>& check) {
                p.description = offer;
                p.envelope = t.publisher.envelope(offer, 1, utc(4, 25));
                // On 20 April the check succeeds, with the server's Date header agreeing. The
                // clock then goes back to 10 April and the header disappears, so the only sign
                // that time has passed is what the installation itself recorded. The envelope runs
                // until 25 April, but the refusal comes from a clock behind an already known time.
                t.clock.set(start2026.addDays(19));
                p.serverDate = t.clock.now();
                check();
                // The signature has expired; the user sets the clock back to before it.
                t.clock.set(start2026.addDays(9));
                p.serverDate = {};
            },
            Refused + esc(QStringLiteral(". Sat računara kasni, podesite datum i vreme: pokazuje 2026-04-10T10:00:"))
                + QStringLiteral("\\d\\dZ")
                + esc(QStringLiteral(", a već je prošlo 2026-04-20T10:00:00Z, pa ne može da se proveri da li je potpis "
                                     "opisa ažuriranja istekao (važi do 2026-04-25T00:00:00Z).")),
            {},
            {esc(QStringLiteral("New version: offered modulid: 14, version: 4.2.0.119")),
                QStringLiteral("Update description refused \\(computer clock behind\\): Sat računara kasni, podesite "
                               "datum i vreme: .*")},
            {}},
        {"a description signed for another location (the beta channel's at the stable address)",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>&) {
                p.description = offer;
                // The signature, serial and digest are all valid; the envelope merely names the
                // beta address while this installation reads the stable one. Without a signed
                // location the two channels' files could be exchanged unnoticed.
                p.envelope = t.publisher.envelope(offer, 1, t.validUntil,
                    SignedEnvelope::locationKey(t.server.url(QStringLiteral("/beta/update.txt"))));
            },
            Refused
                + esc(QStringLiteral(". Opis ažuriranja je potpisan za drugu lokaciju ('%1'), a ova instalacija čita "
                                     "'%2' (ključ %3).")
                          .arg(server.url(QStringLiteral("/beta/update.txt")), server.url(UpdateFile), id)),
            {}, {QStringLiteral("Update description refused \\(signed for another location\\): .*")}, {}},
        {"signed for this location, the address written otherwise",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>&) {
                p.description = offer;
                // The scheme is written in capitals before locationKey turns the address into its
                // signed form. The test expects acceptance, so two spellings of one address have
                // to give the same key.
                p.envelope = t.publisher.envelope(offer, 1, t.validUntil,
                    SignedEnvelope::locationKey(
                        t.server.url(UpdateFile).replace(QStringLiteral("http"), QStringLiteral("HTTP"))));
            },
            QString(), {}, {esc(QStringLiteral("New version: offered modulid: 14, version: 4.2.0.119"))},
            {QStringLiteral("Listograf.exe 4.2.0.119|")}, true},
        {"no location where the installation requires one",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>&) {
                p.description = offer;
                p.envelope = t.sign(offer, 1);
            },
            Refused
                + esc(QStringLiteral(". Potpis opisa ažuriranja ne navodi za koju lokaciju važi, a ova instalacija to "
                                     "traži ([Trust] RequireLocation=1; ključ %1).")
                          .arg(id)),
            {}, {QStringLiteral("Update description refused \\(location not signed\\): .*")}, {}, true},
        {"a signed module without Size",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>&) {
                // Written out by hand because listografSection always adds a Size line. The
                // description is accepted and only the section is dropped, hence an empty page
                // error beside an error in the run log.
                p.description = "[14]\r\nVer=4.2.0.119\r\nDatVer=20.3.2026\r\nURL=" + listografUrl.toUtf8()
                    + "\r\nSHA256=" + sha256(t.newListograf) + "\r\n";
                p.envelope = t.sign(p.description, 1);
            },
            QString(),
            {esc(QStringLiteral("Greška|Sekcija [14] nije prihvaćena: potpisan opis ažuriranja mora za svaki modul "
                                "da navede Size."))},
            {}, {}},
        {"a 503 with Retry-After on the signature",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>&) {
                p.description = offer;
                p.envelope = t.sign(offer, 1);
                // The description itself downloads normally; only the envelope is unavailable for
                // now. This counts as a failed download with a pause and not as a refusal, so no
                // web report is expected.
                p.signatureStatus = 503;
                p.signatureRetryAfter = QStringLiteral("120");
            },
            QStringLiteral("Greška u preuzimanju podataka za ažuriranje. Server za ažuriranje je zauzet, potpis opisa "
                           "ažuriranja nije preuzet \\(HTTP 503 Service Unavailable: .*\\)\\."),
            {esc(QStringLiteral("Info|Server za ažuriranje traži pauzu (HTTP 503); sledeća provera u "))
                + QStringLiteral(".*")},
            {}, {}},
        {"the same serial with other content",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>& check) {
                p.description = nothingNew;
                p.envelope = t.sign(nothingNew, 7);
                check();
                // The first check stored serial 7 together with the content it stood for. The same
                // number over another text is refused, whereas the rotation test above accepts it
                // over an unchanged one.
                p.description = offer;
                p.envelope = t.sign(offer, 7);
            },
            Refused
                + esc(QStringLiteral(". Opis ažuriranja ima isti serijski broj 7 kao već prihvaćeni, a drugačiji "
                                     "sadržaj (ključ %1).")
                          .arg(id)),
            {}, {QStringLiteral("Update description refused \\(serial reused for other content\\): .*")}, {}},
        {"an expiry far ahead (a thief's signature)",
            [&](TrustedUpdateTest& t, Publication& p, const std::function<void()>&) {
                p.description = offer;
                // 2026 plus 7973 years gives 9999. The serial is close to the top of what could be
                // stored, so accepting it once would make every ordinary serial afterwards look
                // older; the limit on the expiry keeps it from being recorded.
                p.envelope = t.publisher.envelope(offer, 999999999999999999LL, utc(12, 31).addYears(7973));
            },
            Refused
                + esc(QStringLiteral(". Potpis opisa ažuriranja važi predugo: do 9999-12-31T00:00:00Z, a dozvoljeno "
                                     "je najviše 90 dana unapred (ključ %1).")
                          .arg(id)),
            {}, {QStringLiteral("Update description refused \\(expiry too far ahead\\): .*")}, {}},
    };
    int shown = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.filePath(QStringLiteral("user.ini")));
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        clock.set(start2026);
        install.trustedKeys = {publisher.publicKey(), successor.publicKey()};
        install.requireLocation = c.requireLocation;
        platform.httpClients = [] {
            HttpOptions options;
            // A high floor with short windows, so that the slow transfer is given up within
            // seconds. The factory has to be set before start(), which builds the platform from
            // it.
            options.lowSpeedBytesPerSecond = 1000;
            options.lowSpeedSeconds = 2;
            options.lowSpeedGraceSeconds = 1;
            return std::make_unique<PlainHttpClient>(options);
        };
        // A new publication for each case, so that a status, a Date or a slow rate set by one case
        // is gone in the next. Registering the handlers again points both paths at it.
        const auto published = std::make_shared<Publication>();
        serveValidated(server, UpdateFile, published, false);
        serveValidated(server, SignatureFile, published, true);
        const qsizetype reportsBefore = reports().size();
        const qsizetype moduleRequests = downloadsOf(QStringLiteral("Listograf.exe"));

        TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
        // The check a case may call as often as it needs. It clears the processing flag by hand,
        // as this test does not call waitForRun, and afterwards moves the clock beyond the retry
        // pause so that the next call is due at once.
        const auto check = [&w, this] {
            w.ownState().fProcessingUpdFile = false;
            w.CheckForUpdates();
            test::finishCheck(w.updateCheck());
            clock.advanceSeconds(UpdateCheck::RetryPauseSecs + 1);
        };
        c.arrange(*this, *published, check);
        clock.advanceSeconds(1);
        w.ownState().fProcessingUpdFile = false;
        // The deciding check: it reads the publication that arrange left on the server. The clock
        // is not advanced afterwards, so the page is judged as this check left it.
        w.CheckForUpdates();
        test::finishCheck(w.updateCheck());

        // What the user sees on the Start page, for a look by eye.
        w.show();
        EXPECT_TRUE(saveScreenshot(w, QStringLiteral("hostile-%1").arg(++shown)));
        const QLabel* error = controlsOf(w).lblStartError;
        if (c.page.isEmpty()) {
            EXPECT_FALSE(error->isVisibleTo(&w)) << error->text().toStdString();
        } else {
            EXPECT_TRUE(
                QRegularExpression(QLatin1Char('^') + c.page + QLatin1Char('$')).match(error->text()).hasMatch())
                << error->text().toStdString();
        }
        // Takes every entry instead of logEntries(), because the cases also expect Info lines that
        // filter would drop, such as the pause asked for by a busy server.
        QStringList entries;
        for (const RunLogEntry& entry : window->runLog()->model().entries()) {
            entries << logKindWord(entry.kind) + QLatin1Char('|') + entry.message;
        }
        for (const QString& pattern : c.logged) {
            const QRegularExpression wanted(QLatin1Char('^') + pattern + QLatin1Char('$'));
            // Exactly one match is required, so a message repeated by each of a case's checks
            // fails just like one that is absent.
            EXPECT_EQ(entries.filter(wanted).size(), 1) << pattern.toStdString() << "\n"
                                                        << entries.join(QLatin1Char('\n')).toStdString();
        }
        // Waits for the number of reports the case expects and then compares the whole remainder.
        // With none expected it returns at once.
        const QStringList sent = reportsAtLeast(reportsBefore + c.reported.size()).mid(reportsBefore);
        ASSERT_EQ(sent.size(), c.reported.size()) << sent.join(QLatin1Char('\n')).toStdString();
        for (qsizetype i = 0; i < sent.size(); ++i) {
            const QRegularExpression wanted(QStringLiteral("^\\[KUPAC-9\\] ") + c.reported[i] + QLatin1Char('$'));
            EXPECT_TRUE(wanted.match(sent[i]).hasMatch()) << sent[i].toStdString();
        }
        // A refusal leaves Start off whatever an earlier genuine reading listed.
        EXPECT_EQ(controlsOf(w).btnStart->isEnabled(), !c.offered.isEmpty() && c.page.isEmpty());
        if (c.page.isEmpty()) {
            QStringList listed = rows();
            // Several checks in one window can list the same offer more than once; what matters
            // here is which offers there are.
            listed.removeDuplicates();
            EXPECT_EQ(listed, c.offered);
        }
        // No case in this test presses Start, so any request for the module's file would mean that
        // a check had begun a download by itself.
        EXPECT_EQ(downloadsOf(QStringLiteral("Listograf.exe")), moduleRequests) << "nothing is fetched on a lie";
        EXPECT_TRUE(entries.filter(QStringLiteral("nije potpisan")).isEmpty()) << "no case is an unsigned one";
    }
}

const QString KeyListFile = QStringLiteral("/update/update.txt.keys");

// An installation that trusts only a root key: which publishing keys count,
// and how many of them must sign, comes from the key list the root key signs
// beside the description. Every way of getting a description past that list
// is refused before the description is read; the page, the run log and the
// web log say which check failed.
TEST_F(TrustedUpdateTest, KeyListsSignedByTheRootKey)
{
    // Signs key lists and no descriptions. Its public key goes into rootKeys, never into
    // trustedKeys.
    const TestSigner root;
    const TestSigner successor;
    const TestSigner stranger;
    // Eight months ahead, far beyond the 90 days allowed for a description's envelope. Key lists
    // are expected to be accepted with it, so the two limits must stay separate.
    const QDateTime listValid(QDate(2026, 12, 1), QTime(0, 0), QTimeZone::utc());
    const QByteArray offer = listografSection(
        "4.2.0.119", sha256(newListograf), server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    const QByteArray nothingNew = listografSection("4.2.0.118", sha256(peProgram({4, 2, 0, 118})),
        server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    const QByteArray listV1 = root.keyList(1, listValid, {publisher.publicKey()});
    // Revocation is done by omission: version 2 names only the successor, which takes the
    // publisher's key out of use.
    const QByteArray listV2 = root.keyList(2, listValid, {successor.publicKey()});
    // Names both keys and, through the last argument, asks for two valid signatures on each
    // description.
    const QByteArray bothOf2 = root.keyList(3, listValid, {publisher.publicKey(), successor.publicKey()}, 2);
    const QString publisherId = QString::fromLatin1(publisher.keyId());
    const QString rootId = QString::fromLatin1(root.keyId());
    // One check of a fresh start that accepts `list` and `description`.
    const auto acceptedBefore
        = [](TrustedUpdateTest& t, const QByteArray& list, const QByteArray& description, const QByteArray& envelope) {
              // Leaves the settings with this list's version and the envelope's serial recorded,
              // which the cases about going back depend on. The ASSERT at the end returns from the
              // lambda only, so a failure here shows up beside the case's own expectations.
              t.server.setFile(KeyListFile, list);
              t.publish(description, envelope);
              TfrmVazaZezaduz& started = t.start();
              started.CheckForUpdates();
              test::finishCheck(started.updateCheck());
              test::waitForRun(started);
              ASSERT_FALSE(controlsOf(started).lblStartError->isVisibleTo(&started))
                  << controlsOf(started).lblStartError->text().toStdString();
          };
    struct Case {
        const char* name;
        std::function<void(TrustedUpdateTest&)> arrange;
        QString check; // the web log's name of the check
        QString reason;
    };
    const QList<Case> cases {
        {"no key list beside the description",
            [&](TrustedUpdateTest& t) {
                TestHttpServer::Reply missing;
                missing.status = 404;
                t.server.setReply(KeyListFile, missing);
                t.publishSigned(offer);
            },
            QStringLiteral("key list missing"),
            QStringLiteral("Lista ključeva za potpis nije dostupna (HTTP 404 Not Found: %1).")
                .arg(server.url(KeyListFile))},
        {"the list tampered with: a stranger's key added",
            [&](TrustedUpdateTest& t) {
                QByteArray tampered = listV1;
                // Inserts the stranger's key line while the root signature remains that of the
                // unaltered list. The description is properly signed by the stranger, so it would
                // pass if the altered list were used before its signature had been checked.
                tampered.replace("Key: ", "Key: " + stranger.publicKeyBase64() + "\nKey: ");
                t.server.setFile(KeyListFile, tampered);
                t.publish(offer, stranger.envelope(offer, 1, t.validUntil));
            },
            QStringLiteral("key list signature invalid"),
            QStringLiteral("Potpis liste ključeva nije ispravan (korenski ključ %1).").arg(rootId)},
        {"a list signed by a root key the installation does not trust",
            [&](TrustedUpdateTest& t) {
                // A list that is consistent in itself, signed by the same key that it names. Only
                // the comparison with the configured root keys can refuse it.
                t.server.setFile(KeyListFile, stranger.keyList(7, listValid, {stranger.publicKey()}));
                t.publish(offer, stranger.envelope(offer, 1, t.validUntil));
            },
            QStringLiteral("key list root key not trusted"),
            QStringLiteral("Lista ključeva je potpisana korenskim ključem koji nije među pouzdanim (%1).")
                .arg(QString::fromLatin1(stranger.keyId()))},
        {"an expired list",
            [&](TrustedUpdateTest& t) {
                t.server.setFile(KeyListFile,
                    root.keyList(
                        1, QDateTime(QDate(2026, 3, 31), QTime(0, 0), QTimeZone::utc()), {publisher.publicKey()}));
                t.publishSigned(offer);
            },
            QStringLiteral("key list expired"),
            QStringLiteral("Lista ključeva je istekla (verzija 1, važila je do 2026-03-31T00:00:00Z).")},
        {"the list rolled back to bring a revoked key back",
            [&](TrustedUpdateTest& t) {
                acceptedBefore(t, listV2, nothingNew, successor.envelope(nothingNew, 5, t.validUntil));
                t.server.setFile(KeyListFile, listV1);
                // Serial 6 is above the accepted 5, so the serial cannot be the reason; the list
                // going from version 2 back to 1 is.
                t.publishSigned(offer, 6);
            },
            QStringLiteral("key list older than accepted"),
            QStringLiteral("Lista ključeva je starija od već prihvaćene: verzija 1, a prihvaćena je 2.")},
        {"the same version with other keys",
            [&](TrustedUpdateTest& t) {
                acceptedBefore(t, listV2, nothingNew, successor.envelope(nothingNew, 5, t.validUntil));
                // Keeps version 2 but names the publisher instead of the successor. The version
                // number alone looks acceptable, so the content accepted under it has to be
                // remembered too.
                t.server.setFile(KeyListFile, root.keyList(2, listValid, {publisher.publicKey()}));
                t.publishSigned(offer, 6);
            },
            QStringLiteral("key list version reused for other content"),
            QStringLiteral("Lista ključeva ima istu verziju 2 kao već prihvaćena, a drugačiji sadržaj.")},
        {"a description signed by the revoked key",
            [&](TrustedUpdateTest& t) {
                t.server.setFile(KeyListFile, listV2);
                t.publishSigned(offer, 6);
            },
            QStringLiteral("key not listed (revoked)"),
            QStringLiteral("Opis ažuriranja je potpisan ključem koji nije na važećoj listi ključeva (%1; lista verzije "
                           "2): ključ je opozvan ili nikada nije bio na listi.")
                .arg(publisherId)},
        {"two of the listed keys asked, one signed",
            [&](TrustedUpdateTest& t) {
                t.server.setFile(KeyListFile, bothOf2);
                // One valid signature from a listed key, in the form that holds a single signer,
                // against a threshold of two. The message counts the valid signatures and does not
                // call the key unknown.
                t.publishSigned(offer, 6);
            },
            QStringLiteral("too few signatures"),
            QStringLiteral(
                "Opis ažuriranja nema dovoljno potpisa: ispravno ga je potpisalo 1 ključeva sa liste (%1), a "
                "potrebno je 2.")
                .arg(publisherId)},
        {"a web page for a key list",
            [&](TrustedUpdateTest& t) {
                t.server.setFile(KeyListFile, "<html><body>Stranica ne postoji</body></html>\n");
                t.publishSigned(offer);
            },
            QStringLiteral("key list malformed"),
            QStringLiteral("Lista ključeva nije ispravnog oblika: red 1 treba da počne sa 'Format: '.")},
    };
    const QByteArray installed = readAll(listograf);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(folder.filePath(QStringLiteral("user.ini")));
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        // With no directly listed keys, the list signed by the root key is the only source of
        // publishing keys, so no case can pass by another route.
        install.trustedKeys = {};
        install.rootKeys = {root.publicKey()};
        c.arrange(*this);
        // Taken after arrange, because some cases run a full check there; only the refusal by the
        // window started below is compared.
        const qsizetype reportsBefore = reports().size();
        TfrmVazaZezaduz& w = start();

        w.CheckForUpdates();
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);

        EXPECT_EQ(controlsOf(w).lblStartError->text(), Refused + QStringLiteral(". ") + c.reason);
        EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
        EXPECT_EQ(rows(), QStringList {});
        EXPECT_EQ(logEntries(),
            QStringList {QStringLiteral("Greška|%1: %2 Nova provera za 5 minuta.").arg(Refused, c.reason)});
        EXPECT_EQ(reportsAtLeast(reportsBefore + 1).mid(reportsBefore),
            QStringList {QStringLiteral("[KUPAC-9] Update description refused (%1): %2").arg(c.check, c.reason)});
        EXPECT_EQ(downloadsOf(QStringLiteral("Listograf.exe")), 0);
        EXPECT_EQ(readAll(listograf), installed);
        EXPECT_EQ(version(14), QStringLiteral("4.2.0.118"));
        // The name is a plain char pointer, so it is wrapped to compare the text and not the
        // address. Renaming a case silently drops its screenshot.
        if (QByteArray(c.name) == "no key list beside the description") {
            EXPECT_TRUE(saveScreenshot(w, QStringLiteral("keylist-missing")));
        }
        if (QByteArray(c.name) == "a description signed by the revoked key") {
            EXPECT_TRUE(saveScreenshot(w, QStringLiteral("keylist-revoked")));
        }
    }
}

// Rotation and revocation without touching the installation: a running
// instance takes each new list at its next check, asking for it with the
// validators of the last one, and installs what k of n keys signed.
TEST_F(TrustedUpdateTest, ANewKeyListIsTakenAtTheNextCheck)
{
    const TestSigner root;
    const TestSigner successor;
    const QDateTime listValid(QDate(2026, 12, 1), QTime(0, 0), QTimeZone::utc());
    const QByteArray nothingNew = listografSection("4.2.0.118", sha256(peProgram({4, 2, 0, 118})),
        server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    const QByteArray offer = listografSection(
        "4.2.0.119", sha256(newListograf), server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
    install.trustedKeys = {};
    install.rootKeys = {root.publicKey()};
    // Set and created before the window starts. The accepted key list version is looked for in a
    // file below this folder at the end of the test.
    install.trustStateFolder = folder.filePath(QStringLiteral("var-lib"));
    ASSERT_TRUE(QDir().mkpath(install.trustStateFolder));
    // The handler reads this shared value at each request, so assigning to *served publishes a new
    // list under the running window. Its ETag changes with it, and the next conditional request
    // gets the new body instead of 304.
    const auto served = std::make_shared<QByteArray>(root.keyList(1, listValid, {publisher.publicKey()}));
    const auto busy = std::make_shared<bool>(false);
    server.setHandler(KeyListFile, [served, busy](const TestHttpServer::Request& request) {
        TestHttpServer::Reply reply;
        // Answered before any tag is compared, so while the server is busy even an unchanged list
        // is not confirmed with 304.
        if (*busy) {
            reply.status = 503;
            reply.headers.insert(QStringLiteral("Retry-After"), QStringLiteral("120"));
            return reply;
        }
        const QString etag = QStringLiteral("\"%1\"").arg(QString::fromLatin1(sha256(*served).left(12)));
        reply.headers.insert(QStringLiteral("ETag"), etag);
        if (request.headers.value(QStringLiteral("if-none-match")) == etag) {
            reply.status = 304;
            return reply;
        }
        reply.body = *served;
        return reply;
    });
    publishSigned(nothingNew, 1);
    TfrmVazaZezaduz& w = start();
    const auto check = [&] {
        // The pause is skipped before the check, so each call is due however the previous one
        // ended, including the one that was asked to wait 120 seconds.
        clock.advanceSeconds(UpdateCheck::RetryPauseSecs + 1);
        w.CheckForUpdates();
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
    };
    const auto listRequests = [this] {
        QStringList conditions;
        for (const TestHttpServer::Request& request : server.requestsFor(KeyListFile)) {
            // An unconditional request adds an empty string, which keeps one element per request
            // and lets the caller see which of them carried a validator.
            conditions << request.headers.value(QStringLiteral("if-none-match"));
        }
        return conditions;
    };

    check();
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w)) << controlsOf(w).lblStartError->text().toStdString();
    check();
    const QStringList asked = listRequests();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked.at(0).isEmpty());
    EXPECT_FALSE(asked.at(1).isEmpty()) << "the list is asked for conditionally once accepted";

    // The publisher moves to a new key and revokes the old one.
    *served = root.keyList(2, listValid, {successor.publicKey()});
    // The description's text is unchanged, but its envelope now comes from the successor with
    // serial 2. The running window has to take the new list first, or it would not know this key.
    publish(nothingNew, successor.envelope(nothingNew, 2, validUntil));
    check();
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w)) << controlsOf(w).lblStartError->text().toStdString();
    // A busy server for the list: a failed download, tried again after the pause it asks.
    *busy = true;
    check();
    EXPECT_EQ(controlsOf(w).lblStartError->text(),
        QStringLiteral("Greška u preuzimanju podataka za ažuriranje. Server za ažuriranje je zauzet, lista ključeva "
                       "nije preuzeta (HTTP 503 Service Unavailable: %1).")
            .arg(server.url(KeyListFile)));
    const qsizetype listAsked = server.requestsFor(KeyListFile).size();
    // Called directly, not through check(), so the clock stands still within the 120 seconds the
    // server asked for. The count of list requests must not move.
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    EXPECT_EQ(server.requestsFor(KeyListFile).size(), listAsked) << "Retry-After is honoured";
    *busy = false;
    // A thief with the old key: refused at once by the running instance.
    publishSigned(offer, 3);
    check();
    EXPECT_EQ(controlsOf(w).lblStartError->text(),
        Refused
            + QStringLiteral(". Opis ažuriranja je potpisan ključem koji nije na važećoj listi ključeva (%1; lista "
                             "verzije 2): ključ je opozvan ili nikada nije bio na listi.")
                  .arg(QString::fromLatin1(publisher.keyId())));
    EXPECT_EQ(rows(), QStringList {});

    // Two of two keys asked, both sign: offered and installed.
    *served = root.keyList(3, listValid, {publisher.publicKey(), successor.publicKey()}, 2);
    // Version 3 lists the publisher again and asks for two signatures, and both keys sign the same
    // lines. Serial 4 follows the accepted 2; the refused 3 was not accepted in between.
    publish(offer, envelopeBy({&publisher, &successor}, offer, 4, validUntil));
    check();
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w)) << controlsOf(w).lblStartError->text().toStdString();
    EXPECT_EQ(rows(), QStringList {QStringLiteral("Listograf.exe 4.2.0.119|")});
    QStringList accepted;
    for (const RunLogEntry& entry : w.runLog()->model().entries()) {
        if (entry.message.startsWith(QStringLiteral("Lista"))) {
            accepted << entry.message;
        }
    }
    // Exact equality shows that each version is announced once, although version 1 was confirmed
    // again by a second check and the busy server interrupted version 2.
    EXPECT_EQ(accepted,
        (QStringList {QStringLiteral("Lista ključeva za potpis je prihvaćena (verzija 1)."),
            QStringLiteral("Lista ključeva za potpis je prihvaćena (verzija 2)."),
            QStringLiteral("Lista ključeva za potpis je prihvaćena (verzija 3).")}));

    // A list close to its expiry is announced once a day, so the publisher
    // renews it before every installation stops reading.
    const QDateTime listEnds = clock.now().toUTC().addDays(10);
    *served = root.keyList(4, listEnds, {publisher.publicKey(), successor.publicKey()}, 2);
    const qsizetype reportsBefore = reports().size();
    // Two checks only minutes apart on the fake clock, so a notice limited to once a day has to
    // appear once. The list runs out ten days after this moment, which falls within the period for
    // the notice.
    check();
    check();
    QStringList notices;
    for (const RunLogEntry& entry : w.runLog()->model().entries()) {
        if (entry.message.startsWith(QStringLiteral("Lista ključeva za potpis uskoro"))) {
            notices << entry.message;
        }
    }
    const QString expiresText = SignedEnvelope::expiresText(listEnds);
    EXPECT_EQ(notices,
        QStringList {QStringLiteral("Lista ključeva za potpis uskoro ističe (verzija 4, važi do %1); izdavač treba da "
                                    "objavi novu.")
                         .arg(expiresText)});
    // The check's report is queued, not awaited.
    static_cast<void>(QTest::qWaitFor(
        [&] { return !reports().mid(reportsBefore).filter(QStringLiteral("key list")).isEmpty(); }, 30000));
    EXPECT_EQ(reports().mid(reportsBefore).filter(QStringLiteral("key list")),
        QStringList {QStringLiteral("[KUPAC-9] Update key list expires soon: %1 (version 4)").arg(expiresText)});
    // The file name carries the effective user id, so each user of the folder has a state file of
    // their own. It holds version 4, the last list accepted.
    EXPECT_TRUE(readAll(QDir(install.trustStateFolder).filePath(QStringLiteral("trust-%1.ini").arg(::geteuid())))
                    .contains("KeyListVersion=4\n"));
    EXPECT_TRUE(saveScreenshot(w, QStringLiteral("keylist-threshold-met")));
    // The run starts under the fourth list, which still asks for two signatures, and installs the
    // file both keys vouched for.
    runUpdate(w);
    EXPECT_EQ(readAll(listograf), newListograf);
    EXPECT_EQ(version(14), QStringLiteral("4.2.0.119"));
}

// An installation with its keys listed directly never asks for a key list.
TEST_F(TrustedUpdateTest, AnInstallationWithoutARootKeyAsksForNoKeyList)
{
    settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
    const QByteArray offer = listografSection(
        "4.2.0.119", sha256(newListograf), server.url(QStringLiteral("/files/Listograf.exe")), newListograf.size());
    publishSigned(offer);
    // Something that is no key list waits at that address. If the window asked for it, the request
    // count below would show it even if the description were still accepted.
    server.setFile(KeyListFile, "<html>\n");
    TfrmVazaZezaduz& w = start();
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w)) << controlsOf(w).lblStartError->text().toStdString();
    EXPECT_EQ(rows(), QStringList {QStringLiteral("Listograf.exe 4.2.0.119|")});
    EXPECT_EQ(server.requestsFor(KeyListFile).size(), 0);
}

} // namespace
} // namespace vz::test
