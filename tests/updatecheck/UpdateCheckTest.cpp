/*
 * Runs the update check through the real main window and looks at what it leaves behind: labels,
 * lists, balloons, run log, web_msgs rows and temporary files. The usual path is to set the
 * server's answer, build a window with start(), call CheckForUpdates or tick the connectivity
 * timer, and let finishCheck bring the check to its end before asserting. Installed versions come
 * from program files that the fixture writes and lists in MODUL, offered ones from the description
 * file. The fake clock supplies the dates shown and the retry pause, so no test has to sit through
 * it.
 */
#include "discovery/check/UpdateCheck.h"
#include "TestRunPlatform.h"
#include "app/StartPageState.h"
#include "app/TfrmVazaZezaduz.h"
#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/gui/MainWindowControls.h"
#include "common/http/TestHttpServer.h"
#include "config/DM.h"
#include "config/Parameters.h"
#include "logging/RunLog.h"
#include "platform/QSettingsStore.h"
#include "platform/http/PlainHttpClient.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace vz {
namespace {

// Used both for the address stored in PARAMETRI and for the answers set on the server, so the two
// cannot drift apart.
const QString UpdateFile = QStringLiteral("/update/update.txt");

// The real window on a CONFIG database of its own with two installed
// programs; the description file comes from a loopback server.
class UpdateCheckTest : public ::testing::Test {
public:
    // Builds things in the order they depend on each other: folders, database, parameter row and
    // programs, then the data module on that database. The window is left to start(), so a test
    // can still change the server, the platform or MODUL first.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        programFolder = folder.filePath(QStringLiteral("Programi/Vazazezaduz"));
        QDir().mkpath(programFolder);
        tempFolder = folder.filePath(QStringLiteral("tmp"));
        QDir().mkpath(tempFolder);
        // The old value is kept for TearDown. With TMPDIR pointing at an empty folder of the
        // test's own, a file found there later was left by the code under test.
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempFolder));

        db = std::make_unique<test::TestDatabase>();
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', :url)"),
            {{QStringLiteral("url"), server.url(UpdateFile)}});
        addProgram(14, QStringLiteral("Listograf.exe"), {4, 2, 0, 118});
        addProgram(60, QStringLiteral("FIBS.exe"), {6, 0, 0, 0});
        dm = std::make_unique<TDM1>(db->settings());
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        settings->writeInteger(QStringLiteral("CheckNetMethod"), 0);
        install.server = db->settings().server;
        install.database = db->settings().database;
        install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
    }

    void TearDown() override
    {
        // The window goes first, while the services it was given and the redirected TMPDIR are
        // still in place.
        window.reset();
        qputenv("TMPDIR", previousTemp);
    }

    // Makes a program count as installed: a PE file carrying the given version, and a MODUL row
    // that ties its path to the id. That id is also the section name in the description file, so
    // [14] speaks of Listograf.exe. A failed open returns from this helper before the row is
    // inserted.
    void addProgram(int id, const QString& name, pe::VersionParts version)
    {
        pe::PeOptions options;
        options.fileVersion = version;
        const QString path = folder.filePath(QStringLiteral("Programi/") + name);
        test::writeFile(path, pe::buildPe(options));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The file date shows up in the notice as "(1.3.2013)", so it has to be fixed. Ten o'clock
        // UTC falls on 1 March in zones from ten hours behind to just under fourteen hours ahead.
        file.setFileTime(
            QDateTime(QDate(2013, 3, 1), QTime(10, 0), QTimeZone::utc()), QFileDevice::FileModificationTime);
        db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, KORISTI_SE) VALUES (:id, :fajl, 1)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), path}});
    }

    // Builds the window and returns a reference that stays valid until window is reset or start()
    // is called again. On a second call the new window is constructed before the old one is
    // destroyed.
    TfrmVazaZezaduz& start(const QStringList& arguments = {})
    {
        const ProgramInfo program
            = ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), arguments);
        auto icon = std::make_unique<test::FakeTrayIcon>(test::FakeTrayIcon::Desktop::WithTray);
        // The raw pointer is taken before the icon is moved into the window, which owns it from
        // then on; tray must not be used after window.reset().
        tray = icon.get();
        window = std::make_unique<TfrmVazaZezaduz>(
            MainWindowServices {*dm, clock, messages, *settings, install, test::serbianRegionalSettings(), program,
                platform.make(folder.filePath(QStringLiteral("autostart")))},
            std::move(icon));
        EXPECT_TRUE(window->FormCreate()) << messages.errors.join(QLatin1Char('|')).toStdString();
        // Stopped so that no tick arrives by itself; a test that wants one calls tickConnectivity.
        controlsOf(*window).checkNetTimer->stop();
        return *window;
    }

    // Replaces the server's answer for the next fetch, so a test can change the publication while
    // a window is open. It is not the window's own offer(), which holds what a check has found.
    void offer(const QByteArray& text) { server.setFile(UpdateFile, text); }

    // Reads over the application's connection, while the fixture writes over db. The Serbian
    // settings give a timestamp the form "7.3.2013 14:05:09". It cannot be relied on once a test
    // has closed DBConfig.
    QString scalar(const QString& sql) const
    {
        return QueryScalar(&dm->DBConfig, sql, 0, test::serbianRegionalSettings());
    }

    // Counts the run log rows that report an active connection. The tests expect one for each
    // check that was run, even if it failed or had no location, which makes this a count of
    // checks.
    int activeEntries() const
    {
        int count = 0;
        const RunLogModel& model = window->runLog()->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            count += model.index(row, 2).data().toString() == QStringLiteral("Internet konekcija aktivna") ? 1 : 0;
        }
        return count;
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

    QStringList tempFiles() const { return QDir(tempFolder).entryList(QDir::Files); }

    // Members are destroyed from the last to the first, so the folder declared here is removed
    // after the database, settings and window that use files in it. Its path is fixed before SetUp
    // redirects TMPDIR, so it lies outside tempFolder.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vzapp_XXXXXX")};
    QString programFolder;
    QString tempFolder;
    QByteArray previousTemp;
    test::TestHttpServer server;
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    // Stands still unless a test advances it, so the time of a check can be compared as exact
    // text.
    test::FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    test::RecordingMessageBoxes messages;
    test::TestRunPlatform platform;
    std::unique_ptr<TfrmVazaZezaduz> window;
    test::FakeTrayIcon* tray = nullptr; // the window's
};

test::TestHttpServer::Reply notFound()
{
    test::TestHttpServer::Reply reply;
    reply.status = 404;
    return reply;
}

const QByteArray NewListograf = "[14]\r\nVer=4.2.0.119\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/Listograf.exe\r\n";
const QByteArray NewFibs = "[60]\r\nVer=6.1.0.0\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/FIBS.exe\r\n";
const QByteArray SameListograf = "[14]\r\nVer=4.2.0.118\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/Listograf.exe\r\n";

// Every row of the outcome table: what is shown, the Start button, whether
// a check is still pending, and the message row.
TEST_F(UpdateCheckTest, OutcomesOfACheck)
{
    struct Case {
        const char* name;
        std::function<void(UpdateCheckTest&)> arrange;
        // Compared as a prefix, because some messages go on with details such as a status or a
        // size. An empty prefix fits any text, so for those cases it is the visibility check that
        // counts.
        QString error; // empty: no error text shown
        bool startEnabled;
        // Expected value of fProcessingUpdFile after the check: true when the location is blank or
        // new versions were found, false after a failed download, a refused file or one with
        // nothing new.
        bool pending;
        int messageRows;
    };
    const QString prefix = QStringLiteral("Greška u preuzimanju podataka za ažuriranje. ");
    // The blank location is three spaces, so trimming matters. The oversized file is a valid
    // section followed by 8388608 semicolons: it is refused for its length although its first
    // lines offer a new version.
    const QList<Case> cases {
        {"no location", [](UpdateCheckTest& t) { t.window->settings().UpdFileLocation = QStringLiteral("   "); },
            QStringLiteral("Nije definisana putanja do podataka za ažuriranje"), false, true, 0},
        {"download fails", [](UpdateCheckTest&) {}, prefix, false, false, 0},
        {"no Content-Length",
            [](UpdateCheckTest& t) {
                test::TestHttpServer::Reply reply;
                reply.body = NewListograf;
                reply.withContentLength = false;
                t.server.setReply(UpdateFile, reply);
            },
            QString(), true, false, 0},
        {"unreadable file", [](UpdateCheckTest& t) { t.offer("[abc]\r\nVer=1.0.0.0\r\n"); },
            QStringLiteral("Greška u obradi podataka za ažuriranje. Sekcija [abc]: 'abc' nije oznaka modula."), false,
            false, 0},
        {"file above the cap", [](UpdateCheckTest& t) { t.offer(NewListograf + QByteArray(8 * 1024 * 1024, ';')); },
            QStringLiteral("Greška u obradi podataka za ažuriranje. Fajl sa opisom ažuriranja je prevelik ("), false,
            false, 0},
        {"nothing new", [](UpdateCheckTest& t) { t.offer(SameListograf); }, QString(), true, false, 0},
        {"new versions", [](UpdateCheckTest& t) { t.offer(NewListograf); }, QString(), true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The database and the server outlive each pass, so rows and answers of the previous case
        // are cleared here. The 404 is the starting point that "download fails" leaves in place.
        db->exec(QStringLiteral("DELETE FROM web_msgs"));
        server.setReply(UpdateFile, notFound());
        TfrmVazaZezaduz& w = start();
        controlsOf(w).btnStart->setEnabled(true); // a check that finds nothing leaves it as it was
        // Runs after start() because the first case changes the settings of the window itself.
        c.arrange(*this);

        w.CheckForUpdates();

        // The order matters: first the check is finished, then anything it set going in the
        // window, and only then are the results read.
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);

        EXPECT_EQ(activeEntries(), 1);
        EXPECT_EQ(controlsOf(w).lblStartError->isVisibleTo(&w), !c.error.isEmpty());
        EXPECT_TRUE(controlsOf(w).lblStartError->text().startsWith(c.error))
            << controlsOf(w).lblStartError->text().toStdString();
        EXPECT_EQ(controlsOf(w).btnStart->isEnabled(), c.startEnabled);
        EXPECT_EQ(w.ownState().fProcessingUpdFile, c.pending);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QString::number(c.messageRows));
        EXPECT_EQ(tempFiles(), QStringList {}) << "no description file is left behind";
        window.reset();
    }
}

TEST_F(UpdateCheckTest, NewVersionsAreListedNotifiedAndRecorded)
{
    // Two sections in one file: both programs must appear in the list and the notice, but they
    // share one balloon and one web_msgs row.
    offer(NewListograf + NewFibs);
    TfrmVazaZezaduz& w = start({QStringLiteral("-d"), QStringLiteral("5")});
    ASSERT_TRUE(tray->isVisible());

    w.CheckForUpdates();

    test::finishCheck(w.updateCheck());
    test::waitForRun(w);

    EXPECT_EQ(rows(), (QStringList {QStringLiteral("Listograf.exe 4.2.0.119|"), QStringLiteral("FIBS.exe 6.1.0.0|")}));
    // Each line gives the installed version with its file date, then the offered version; DatVer
    // is not shown.
    const QString notice = QStringLiteral("Listograf.exe: 4.2.0.118 (1.3.2013) => 4.2.0.119\r\n"
                                          "FIBS.exe: 6.0.0.0 (1.3.2013) => 6.1.0.0\r\n");
    EXPECT_EQ(
        controlsOf(w).imgInfo->toolTip(), QStringLiteral("Nove verzije|") + notice + QStringLiteral("\r\n\r\n|0"));
    EXPECT_EQ(w.infoDialog().content, notice);
    EXPECT_TRUE(controlsOf(w).imgInfo->isVisibleTo(&w));
    EXPECT_TRUE(controlsOf(w).btnStart->isEnabled());
    // Hidden with a countdown, not resident: the rows do not bring the window back.
    ASSERT_EQ(tray->balloons().size(), 1);
    EXPECT_EQ(tray->balloons()[0].text, QStringLiteral("Nova verzija je dostupna"));
    EXPECT_EQ(tray->balloons()[0].title, QStringLiteral("Informacija"));

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("1"));
    // Joins the columns into one text, so a single comparison covers the whole row: message,
    // status, sender, receiver, type and priority.
    EXPECT_EQ(scalar(QStringLiteral("SELECT poruka || '|' || status || '|' || from_zapid || '|' || to_zapid || '|' || "
                                    "tip || '|' || prioritet FROM web_msgs")),
        QStringLiteral("Nova verzija je dostupna.|3|-1|-1|3|2"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT datum_vreme FROM web_msgs")), QStringLiteral("7.3.2013 14:05:09"));
}

// A resident window comes back with the first row; the tray icon goes, and
// with it the balloon.
TEST_F(UpdateCheckTest, ResidentWindowComesBackAndShowsNoBalloon)
{
    offer(NewListograf);
    TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
    ASSERT_TRUE(tray->isVisible());

    w.CheckForUpdates();

    test::finishCheck(w.updateCheck());
    test::waitForRun(w);

    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_TRUE(tray->balloons().isEmpty());
    EXPECT_EQ(rows().size(), 1);
}

// Uses one window for both checks, since the point is that the second clears what the first
// showed. The second file offers nothing new, so it is the working download, not an offer, that
// hides the error.
TEST_F(UpdateCheckTest, AWorkingDownloadHidesTheEarlierError)
{
    TfrmVazaZezaduz& w = start();
    server.setReply(UpdateFile, notFound());
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);
    ASSERT_TRUE(controlsOf(w).lblStartError->isVisibleTo(&w));
    ASSERT_FALSE(w.ownState().fProcessingUpdFile);

    offer(SameListograf);
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);

    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).imgStop1->isVisibleTo(&w));
    EXPECT_EQ(activeEntries(), 2);
}

// A server that keeps failing is written to the run log once per distinct
// failure, not at every check; a working check makes the next failure new.
TEST_F(UpdateCheckTest, FailedDownloadsAreLoggedOncePerDistinctFailure)
{
    TfrmVazaZezaduz& w = start();
    const auto check = [&w] {
        w.CheckForUpdates();
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
    };
    // Collects the logged download errors in row order, so last() is the newest one. It reads
    // through window, which must still be open.
    const auto failures = [this] {
        QTest::qWait(100); // the grid takes its rows from the loop
        QStringList texts;
        const RunLogModel& model = window->runLog()->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << model.index(row, 2).data().toString();
        }
        return texts.filter(QStringLiteral("Greška u preuzimanju podataka za ažuriranje: "));
    };
    // Three checks against a 404 give one entry, and two against a 500 add a second. A working
    // check then resets the memory, so the next 500 adds a third: seven checks, three entries.
    server.setReply(UpdateFile, notFound());
    check();
    check();
    check();
    ASSERT_EQ(failures().size(), 1);
    EXPECT_TRUE(failures().first().contains(QStringLiteral("404"))) << failures().first().toStdString();
    test::TestHttpServer::Reply unavailable;
    unavailable.status = 500;
    server.setReply(UpdateFile, unavailable);
    check();
    check();
    ASSERT_EQ(failures().size(), 2);
    EXPECT_TRUE(failures().last().contains(QStringLiteral("500"))) << failures().last().toStdString();
    offer(SameListograf);
    check();
    server.setReply(UpdateFile, unavailable);
    check();
    EXPECT_EQ(failures().size(), 3) << "after a working check the same failure is new again";
    EXPECT_EQ(activeEntries(), 7);
}

// Closing the window while the server holds the answer back ends the check
// at once (the client here has no stall limit, so only that can end it) and
// leaves nothing in the temporary folder.
TEST_F(UpdateCheckTest, ClosingDuringACheckEndsItWithNothingLeft)
{
    test::TestHttpServer::Reply never;
    never.body = NewListograf;
    // Half an hour, far longer than a test run may take: if closing did not cancel the transfer,
    // the test would hang instead of passing late.
    never.delayMs = 30 * 60 * 1000;
    server.setReply(UpdateFile, never);
    // Has to be set before start(), which calls platform.make. With the low speed limit at 0, the
    // client does not give up on the silent server by itself.
    platform.httpClients = [] {
        HttpOptions noStallLimit;
        noStallLimit.lowSpeedSeconds = 0;
        return std::make_unique<PlainHttpClient>(noStallLimit);
    };
    TfrmVazaZezaduz& w = start();
    w.CheckForUpdates();
    // Waits until the request has reached the server, so that the close below falls in the middle
    // of a transfer and not before it. The loop handles no window events meanwhile.
    while (server.requestsFor(UpdateFile).isEmpty()) {
        QThread::msleep(1);
    }
    ASSERT_TRUE(w.updateCheck().checkOutstanding());

    EXPECT_TRUE(w.close());

    EXPECT_FALSE(w.updateCheck().checkOutstanding());
    EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 0);
    window.reset();
    // Hidden files are listed too, which tempFiles() leaves out, so a partial download under a
    // dotted name would also be noticed.
    EXPECT_EQ(QDir(tempFolder).entryList(QDir::Files | QDir::Hidden), QStringList {});
}

// Nothing new: each tick of the connectivity timer checks again.
TEST_F(UpdateCheckTest, NothingNewIsCheckedAgainAtEveryTick)
{
    offer(SameListograf);
    TfrmVazaZezaduz& w = start();
    w.connectivity().InternetRadi = true;

    ASSERT_TRUE(test::tickConnectivity(w));

    test::finishCheck(w.updateCheck());
    test::waitForRun(w);
    // The second tick comes only after the first check is over, so two requests mean one fetch per
    // tick. The clock has not moved: after a good file there is no pause to wait for.
    ASSERT_TRUE(test::tickConnectivity(w));
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);

    EXPECT_EQ(server.requestsFor(UpdateFile).size(), 2);
    EXPECT_EQ(activeEntries(), 2);
    EXPECT_EQ(rows(), QStringList {});
    EXPECT_FALSE(controlsOf(w).imgInfo->isVisibleTo(&w));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("0"));
    // start() stopped this timer, so finding it active means it has been started again since.
    EXPECT_TRUE(controlsOf(w).checkNetTimer->isActive());
}

// The texts of the start page's state list, group by group: "<name> <version> <size>" and, below an
// offer, "  <what changed>".
QStringList stateRows(const TfrmVazaZezaduz& w)
{
    QStringList texts;
    const QTreeWidget* list = controlsOf(w).lvStanje;
    for (int g = 0; g < list->topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = list->topLevelItem(g);
        texts << group->text(0);
        for (int i = 0; i < group->childCount(); ++i) {
            const QTreeWidgetItem* item = group->child(i);
            texts << (item->text(0) + QLatin1Char('|') + item->text(1) + QLatin1Char('|') + item->text(2));
            for (int n = 0; n < item->childCount(); ++n) {
                texts << QStringLiteral("  ") + item->child(n)->text(0);
            }
        }
    }
    return texts;
}

// Nothing new: "up to date" with the time of the check and the installed
// versions. New versions: each with installed -> offered, its size and what
// changed, the notes file fetched, checked against its digest, and shown.
TEST_F(UpdateCheckTest, TheStartPageSaysUpToDateOrListsTheOffersWithSizeAndWhatChanged)
{
    offer(SameListograf);
    {
        TfrmVazaZezaduz& w = start();
        w.CheckForUpdates();
        test::finishCheck(w.updateCheck());
        EXPECT_EQ(controlsOf(w).lblCheckState->text(),
            QStringLiteral("Sistem je ažuran. Poslednja provera: 7.3.2013 14:05:09"));
        EXPECT_EQ(stateRows(w),
            (QStringList {QStringLiteral("Instalirano"), QStringLiteral("Listograf.exe|4.2.0.118|"),
                QStringLiteral("FIBS.exe|6.0.0.0|")}));
    }

    // The final newline is missing from the text expected below, so the page trims the notes
    // before showing them.
    const QByteArray notes = "Brži izveštaji.\nIspravljen obračun PDV-a.\n";
    server.setFile(QStringLiteral("/notes/fibs.txt"), notes);
    server.setFile(QStringLiteral("/notes/other.txt"), "drugi fajl");
    // The same digest is given for both programs but fits only fibs.txt. For Listograf the fetched
    // file fails the comparison, and a message takes the place of its content.
    const QByteArray digest = QCryptographicHash::hash(notes, QCryptographicHash::Sha256).toHex();
    // Size 50331648 is 48 times 1048576, shown as "48,0 MB"; FIBS has no Size, so its column stays
    // empty. The Notes line stands in the description itself and is shown even though the notes
    // file is refused.
    offer(NewListograf + "Size=50331648\r\nNotes=Novi izvestaj PDV\r\nNotesURL="
        + server.url(QStringLiteral("/notes/other.txt")).toUtf8() + "\r\nNotesSHA256=" + digest + "\r\n" + NewFibs
        + "NotesURL=" + server.url(QStringLiteral("/notes/fibs.txt")).toUtf8() + "\r\nNotesSHA256=" + digest + "\r\n");
    TfrmVazaZezaduz& w = start();
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    auto* state = w.findChild<StartPageState*>();
    ASSERT_NE(state, nullptr);
    // The notes are fetched after the check itself is done, so finishCheck is not enough; this
    // keeps the event loop running for up to 20 seconds until none is pending.
    QTRY_COMPARE_WITH_TIMEOUT(state->notesPending(), 0, 20000);
    EXPECT_EQ(controlsOf(w).lblCheckState->text(),
        QStringLiteral("Dostupne su nove verzije (2). Poslednja provera: 7.3.2013 14:05:09"));
    EXPECT_EQ(stateRows(w),
        (QStringList {QStringLiteral("Nove verzije"), QStringLiteral("Listograf.exe|4.2.0.118 → 4.2.0.119|48,0 MB"),
            QStringLiteral("  Novi izvestaj PDV"),
            QStringLiteral("  Beleške o izmenama nisu dostupne: SHA256 beleški o izmenama se ne slaže sa opisom "
                           "ažuriranja."),
            QStringLiteral("FIBS.exe|6.0.0.0 → 6.1.0.0|"),
            QStringLiteral("  Brži izveštaji.\nIspravljen obračun PDV-a."), QStringLiteral("Instalirano"),
            QStringLiteral("Listograf.exe|4.2.0.118|"), QStringLiteral("FIBS.exe|6.0.0.0|")}));
}

// Matches by prefix, so the caller chooses how narrow the count is: the general opening counts all
// refused descriptions, the opening with a reason counts only that one.
int errorEntries(const TfrmVazaZezaduz& w, const QString& start)
{
    int count = 0;
    const RunLogModel& model = w.runLog()->model();
    for (int row = 0; row < model.rowCount(); ++row) {
        count += model.index(row, 2).data().toString().startsWith(start) ? 1 : 0;
    }
    return count;
}

// One bad publication must not silence the updater: the reason is logged
// once per distinct file, and the file is fetched again after a pause, not
// at every tick and not never.
TEST_F(UpdateCheckTest, UnusableDescriptionIsLoggedOnceAndCheckedAgainAfterAPause)
{
    // The log text has a colon where the label on the window has a full stop, so the two cannot
    // share one constant.
    const QString logged = QStringLiteral("Greška u obradi podataka za ažuriranje: ");
    struct Case {
        const char* name;
        QByteArray file;
        QString reason;
    };
    const QList<Case> cases {
        {"word as a section", "[abc]\r\nVer=1.0.0.0\r\n", QStringLiteral("Sekcija [abc]: 'abc' nije oznaka modula.")},
        {"bad Ver", "[14]\r\nVer=4.x\r\nDatVer=8.3.2013\r\n",
            QStringLiteral("Sekcija [14]: Ver: '4.x' nije ispravna verzija.")},
        {"bad digest", NewListograf + "SHA256=abc\r\n",
            QStringLiteral("Sekcija [14]: SHA256: 'abc' nije ispravan SHA256 zapis.")},
        {"binary", QByteArray("\x89PNG\r\n[\x01\x02]\r\n", 11),
            QStringLiteral("Sekcija [\x01\x02]: '\x01\x02' nije oznaka modula.")},
        {"empty answer", QByteArray(), QStringLiteral("Server nije poslao podatke za ažuriranje")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        offer(c.file);
        // The server keeps counting over all cases, so each case works with the difference from
        // this number.
        const qsizetype before = server.requestsFor(UpdateFile).size();
        TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
        w.connectivity().InternetRadi = true;

        ASSERT_TRUE(test::tickConnectivity(w));

        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        ASSERT_TRUE(test::tickConnectivity(w));
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        // One second short of the pause, so this tick must still fetch nothing. The 2 seconds
        // added later bring the time to one second past it, and the second fetch follows.
        clock.advanceSeconds(UpdateCheck::RetryPauseSecs - 1);
        ASSERT_TRUE(test::tickConnectivity(w));
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        EXPECT_EQ(server.requestsFor(UpdateFile).size() - before, 1) << "nothing fetched during the pause";
        // Read together, the two counts show that there is a single entry and that it gives the
        // expected reason.
        EXPECT_EQ(errorEntries(w, logged), 1);
        EXPECT_EQ(errorEntries(w, logged + c.reason), 1);
        EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
        EXPECT_FALSE(w.offer().NewVazaZezaduz);
        EXPECT_TRUE(w.offer().UpdProgInfoList.empty());

        clock.advanceSeconds(2);
        ASSERT_TRUE(test::tickConnectivity(w));
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        EXPECT_EQ(server.requestsFor(UpdateFile).size() - before, 2) << "fetched again after the pause";
        EXPECT_EQ(errorEntries(w, logged), 1) << "the same file is not logged twice";

        offer(NewListograf);
        // The second refusal began a new pause, so the mended file is fetched only after this one
        // has passed as well.
        clock.advanceSeconds(UpdateCheck::RetryPauseSecs + 1);
        ASSERT_TRUE(test::tickConnectivity(w));
        test::finishCheck(w.updateCheck());
        test::waitForRun(w);
        EXPECT_EQ(server.requestsFor(UpdateFile).size() - before, 3);
        EXPECT_TRUE(controlsOf(w).btnStart->isEnabled()) << "a mended publication works at once";
        EXPECT_EQ(rows(), QStringList {QStringLiteral("Listograf.exe 4.2.0.119|")});
        window.reset();
    }
}

// A malformed digest in an accepted section of this program changes nothing:
// no self-update is flagged for a section that was refused.
TEST_F(UpdateCheckTest, RefusedSelfUpdateSectionLeavesNoTrace)
{
    addProgram(51, QStringLiteral("vazazezaduz"), {1, 0, 0, 0});
    offer("[51]\r\nVer=2.0.0.0\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/v\r\nSHA256=xyz\r\n");
    TfrmVazaZezaduz& w = start();
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);
    EXPECT_FALSE(w.offer().NewVazaZezaduz);
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
}

TEST_F(UpdateCheckTest, InterruptedRunContinuesOnlyWhenSomethingIsOffered)
{
    settings->writeBool(SettingName::UpdateContinue, true);
    offer(SameListograf);
    TfrmVazaZezaduz& w = start();
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);
    // The default passed here is the opposite of the expected value, so a missing key would fail
    // the test instead of looking like a kept flag. The later read does the same with true.
    EXPECT_TRUE(settings->readBool(SettingName::UpdateContinue, false)) << "nothing new: the flag stays";
    EXPECT_EQ(platform.stages->calls, QStringList {});

    offer(NewListograf);
    w.connectivity().InternetRadi = true;
    // Both paths name the Listograf.exe that addProgram wrote, now made executable, so the updater
    // that the continued run is given exists on disk.
    w.settings().UpdaterPath = folder.filePath(QStringLiteral("Programi/Listograf.exe"));
    w.settings().ListografPath = w.settings().UpdaterPath;
    QFile::setPermissions(w.settings().UpdaterPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    w.CheckForUpdates();
    test::finishCheck(w.updateCheck());
    test::waitForRun(w);

    EXPECT_FALSE(settings->readBool(SettingName::UpdateContinue, true));
    EXPECT_EQ(platform.startDialogShown, 0) << "the run starts without the dialog";
    // value(0) gives an empty string if no stage was called, so the comparison fails cleanly
    // instead of reading past the end of the list.
    EXPECT_EQ(platform.stages->calls.value(0), QStringLiteral("SystemCheck"));
    EXPECT_FALSE(w.ownState().bStartDelay);
}

TEST_F(UpdateCheckTest, InsertWebMessageKeepsTheTextIntactAndSkipsBlankOnes)
{
    TfrmVazaZezaduz& w = start();
    w.InsertWebMessage(QStringLiteral("   "));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("0"));

    // The quote and the SQL inside the text must come back unchanged, and MODUL must keep the two
    // rows from SetUp; this holds only if the text is stored as a value and not pasted into the
    // statement.
    const QString text = QStringLiteral("O'Brien: '); DELETE FROM MODUL; -- ščćžđ");
    w.InsertWebMessage(text);
    EXPECT_EQ(scalar(QStringLiteral("SELECT poruka FROM web_msgs")), text);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM MODUL")), QStringLiteral("2"));

    // A database that cannot be written: nothing shown, nothing raised.
    dm->DBConfig.close();
    // Dropped over the test's own connection after the application's was closed, so the insert
    // below has no table to write to. Only the recorded error boxes are left to look at.
    db->exec(QStringLiteral("DROP TABLE web_msgs"));
    w.InsertWebMessage(QStringLiteral("Nova verzija je dostupna."));
    EXPECT_TRUE(messages.errors.isEmpty());
}

} // namespace
} // namespace vz
