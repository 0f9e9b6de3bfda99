/*
 * Drives update runs from the main window with scripted stages and compares what each run leaves
 * behind: stage calls, page and widgets, run log grid and file, message boxes, and the reports a
 * loopback server received. A test usually calls ready() to put the window into a startable state,
 * scripts the dialog answer or a stage hook, clicks Start and waits with waitForRun() before it
 * checks. Hooks run inside the run and change its state through platform.stages->run; they touch
 * widgets by way of test::onWindowThread. The server lives as long as the test, so tests that open
 * several windows compare just the newest reports. A resident instance ("-m") goes back to stage 1
 * after its run, which adds a last Stage1 report.
 */
#include "MainWindowFixture.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/gui/MainWindowControls.h"

#include "app/CircularProgress.h"
#include "app/RadioGroup.h"
#include "app/RunLogGrid.h"
#include "app/TfrmPodesavanja.h"
#include "common/QStringPrinter.h"
#include "common/http/HeldAnswer.h"
#include "common/http/TestHttpServer.h"
#include "config/SettingsApplier.h"
#include "discovery/check/UpdateCheck.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "logging/RemoteLog.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/RunLock.h"
#include "run/controller/RunController.h"
#include "run/schedule/StartScheduler.h"
#include "support/Win1250.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vz {
namespace {

// The server both answers this path and is asked for the requests made to it, so SetUp() and
// reports() must use the same one.
const QString ReportScript = QStringLiteral("/logs/writelogfile.php");

// The run log file is Windows-1250.
QString fromAnsi(const QByteArray& bytes)
{
    // The decoder is looked up by name, so the Qt build has to know this code page. Without the
    // decoding, letters such as "ž" in the expected Serbian texts would not match the bytes of the
    // file.
    QStringDecoder decoder("windows-1250");
    return decoder.decode(bytes);
}

// The real window with scripted stages; reports go to a loopback server.
class RunControllerTest : public test::MainWindowFixture {
protected:
    void SetUp() override
    {
        // The fixture's own set-up comes first, because the lines below already use its database
        // and its program folder.
        MainWindowFixture::SetUp();
        server.setFile(ReportScript, "1");
        // The stored address has to name the loopback server before a window starts, because the
        // program reads CONFIG when it reports. The server's URL is bound as a parameter, so it
        // needs no quoting.
        s_db->exec(QStringLiteral("UPDATE PARAMETRI SET VREDNOST = :url WHERE NAZIV = 'autoupd_file_url'"),
            {{QStringLiteral("url"), server.url(QStringLiteral("/update/update.txt"))}});
        // Both files must really exist: a start is refused when either path leads nowhere, which
        // the refused-start cases bring about on purpose.
        updater = programFolder + QStringLiteral("/Zovarir");
        listograf = programFolder + QStringLiteral("/Listograf");
        test::writeProgram(updater, "program");
        test::writeProgram(listograf, "program");
    }

    // A window ready for a run: Internet up, both external programs present,
    // one new version found; the connectivity timer is left out of it.
    TfrmVazaZezaduz& ready(const QStringList& arguments = {},
        test::FakeTrayIcon::Desktop desktop = test::FakeTrayIcon::Desktop::WithoutTray)
    {
        // Starts a fresh window, then overwrites what its own start-up found. The order matters:
        // background work is stopped or waited for first, and the state is set by hand afterwards,
        // so that no late result replaces it.
        TfrmVazaZezaduz& w = start(arguments, desktop);
        controlsOf(w).checkNetTimer->stop();
        // The start's ping ends first: the run's reports let events in, and its
        // result would undo what the cases below set.
        EXPECT_TRUE(QTest::qWaitFor([&w] { return w.connectivity().StartThd; }, 30000));
        // The update check is ended before the offer is filled in below, so the offer holds just
        // the one record these tests count on.
        test::finishCheck(w.updateCheck());
        w.connectivity().InternetRadi = true;
        w.settings().UpdaterPath = updater;
        w.settings().ListografPath = listograf;
        w.offer().ImaNovaVerzija = true;
        w.ownState().fProcessingUpdFile = true;
        // The offer list owns its records through unique_ptr, hence the move. The record and the
        // row added below belong together: after a normal run the tests expect one of each, after
        // a resident reset none.
        auto record = std::make_unique<TUpdateInfo>();
        record->Modul = 14;
        w.offer().UpdProgInfoList.push_back(std::move(record));
        w.addUpdateListRow(QStringLiteral("Listograf.exe"), QStringLiteral("4.2.0.119"));
        // Enabled by hand, since the offer was put in directly and did not come from a check. A
        // click on a disabled button would do nothing and the test would wait for no run.
        controlsOf(w).btnStart->setEnabled(true);
        // An answer with default values means an immediate start. An emptied optional stands for a
        // cancelled dialog, and delayStart set to true for the countdown.
        platform.startAnswer = TStartChoice {}; // "startuj ažuriranje odmah"
        return w;
    }

    // Texts of the reports received so far, in the order the server keeps them. The part of "txt"
    // before the first space is cut off: "abc New version: end" gives "New version: end". Requests
    // of earlier windows in the same test are included.
    QStringList reports() const
    {
        QStringList texts;
        for (const auto& request : server.requestsFor(ReportScript)) {
            texts << request.query.value(QStringLiteral("txt")).section(QLatin1Char(' '), 1);
        }
        return texts;
    }

    // Reads the file through the window's open log. Tests in which the run closes the log
    // therefore note the path beforehand and read the file themselves.
    QString logText() const { return fromAnsi(test::readAll(window->runLog()->file()->path())); }

    // Takes the message text from column 2 of each row in the grid's model, top to bottom. Rows
    // without a message come out as empty strings, which is why the reset test joins and trims the
    // result.
    QStringList gridMessages() const
    {
        QStringList texts;
        const RunLogModel& model = window->runLog()->model();
        for (int row = 0; row < model.rowCount(); ++row) {
            texts << model.index(row, 2).data().toString();
        }
        return texts;
    }

    // Finds the current stage from the layout: the pointer stands at the same height as the label
    // of its stage. 0 means that it is level with none of the five labels, so it can't be mistaken
    // for a stage.
    int pointerStage() const
    {
        for (int stage = 1; stage <= 5; ++stage) {
            if (window->actionLabel(stage)->y() == controlsOf(*window).lblActionPointer->y()) {
                return stage;
            }
        }
        return 0;
    }

    // One server serves the whole test, even where a loop opens a new window for each case. Its
    // requests add up, so such tests remember the count before the click.
    test::TestHttpServer server;
    QString updater;
    QString listograf;
};

// Expected report texts, compared letter by letter with what arrives. A run without an unpacked
// package sends Stage1, Stage2, Skipped and Stage5; with a package the Skipped report is left out.
const QString Stage1 = QStringLiteral("New version: start - system check");
const QString Stage2 = QStringLiteral("New version: files download");
const QString Stage5 = QStringLiteral("New version: end");
const QString Skipped = QStringLiteral("New version: db and reports update skiped. no new db updates");

// Breaks one precondition at a time in an otherwise ready window. The refusal comes after the run
// has begun to report: the START line and the stage 1 report are there, but no stage has been
// called.
TEST_F(RunControllerTest, RefusedStartsShowTheReasonOnTheStartPageAndRunNothing)
{
    struct Case {
        const char* name;
        std::function<void(TfrmVazaZezaduz&, RunControllerTest&)> breakIt;
        QString error;
        bool logLine; // the error goes into the run log file as a line of its own
    };
    // Each break is applied to the window after ready(), which would otherwise set the valid
    // values again. The missing updater is a changed path, the missing report program an empty
    // one, so both kinds of bad path are covered.
    const QList<Case> cases {
        {"Internet down", [](TfrmVazaZezaduz& w, RunControllerTest&) { w.connectivity().InternetRadi = false; },
            QStringLiteral("Internet konekcija nije aktivna!"), false},
        {"updater missing",
            [](TfrmVazaZezaduz& w, RunControllerTest&) { w.settings().UpdaterPath += QStringLiteral("-nema"); },
            QStringLiteral("Program za ažuriranje baza ne postoji ili je putanja neispravna!"), true},
        {"report program missing", [](TfrmVazaZezaduz& w, RunControllerTest&) { w.settings().ListografPath.clear(); },
            QStringLiteral("Program za ažuriranje izveštaja ne postoji ili je putanja neispravna!"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmVazaZezaduz& w = ready();
        c.breakIt(w, *this);
        // Reports of the earlier cases are still on the server. With one report from the first
        // case, the second starts at 1 and mid(1) leaves just its own.
        const int reportsBefore = int(server.requestsFor(ReportScript).size());

        controlsOf(w).btnStart->click();
        test::waitForRun(w);

        EXPECT_EQ(platform.stages->calls, QStringList {});
        EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
        EXPECT_TRUE(controlsOf(w).lblStartError->isVisibleTo(&w));
        EXPECT_TRUE(controlsOf(w).imgStop1->isVisibleTo(&w));
        EXPECT_EQ(controlsOf(w).lblStartError->text(), c.error);
        EXPECT_EQ(gridMessages().filter(QStringLiteral("Ažuriranje - START")).size(), 1);
        EXPECT_EQ(pointerStage(), 1);
        EXPECT_EQ(reports().mid(reportsBefore), QStringList {Stage1});
        // Compares two booleans, so it checks both directions: the two path errors must stand in
        // the file as a line of their own, and the Internet error must not.
        EXPECT_EQ(logText().contains(QStringLiteral(" - ") + c.error + QStringLiteral("\r\n")), c.logLine);
        // The user can correct the cause and try again at once. A refused delayed start behaves
        // differently and leaves the button disabled.
        EXPECT_TRUE(controlsOf(w).btnStart->isEnabled());
        // Closes this case's window before ready() opens the next one.
        window.reset();
    }
}

// Another instance of the same installation is in the middle of a run: this
// one says so, runs nothing, and runs once the other has finished.
TEST_F(RunControllerTest, RunLockHeldByAnotherInstanceRefusesTheStart)
{
    TfrmVazaZezaduz& w = ready();
    // The lock file is derived from the program folder, so this object competes with the window's
    // run for the same lock although both live in one process.
    RunLock other(RunLock::lockFileFor(programFolder));
    ASSERT_TRUE(other.tryAcquire());

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls, QStringList {});
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    // Just the beginning is compared, because the message goes on after this sentence. The full
    // text is printed when the check fails.
    EXPECT_TRUE(controlsOf(w).lblStartError->text().startsWith(
        QStringLiteral("Ažuriranje je već u toku u drugom primerku programa.")))
        << controlsOf(w).lblStartError->text().toStdString();
    EXPECT_EQ(gridMessages().filter(QStringLiteral("Ažuriranje je već u toku")).size(), 1);
    // No START line and no report: the lock is tried before the run announces itself, unlike the
    // other preconditions, which are checked after both.
    EXPECT_EQ(gridMessages().filter(QStringLiteral("Ažuriranje - START")).size(), 0);
    EXPECT_TRUE(reports().isEmpty());

    other.release();
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    EXPECT_EQ(platform.stages->calls, (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates")}));
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabEnd);
    // Getting the lock a second time is the proof that the finished run gave it back; a lock still
    // held would make tryAcquire() return false.
    EXPECT_TRUE(other.tryAcquire()) << "the run lets the lock go when it ends";
}

// The stage report reads CONFIG; when it cannot, the run hears of it and
// does not go on as if the report had been sent.
TEST_F(RunControllerTest, ConfigDatabaseLostAtTheStageReportStopsTheRun)
{
    TfrmVazaZezaduz& w = ready();
    // Points the data module at a database file that does not exist. This has to follow ready(),
    // which needs the real CONFIG to start the window.
    s_dm->setServerAndDatabase(s_db->settings().server, folder.filePath(QStringLiteral("nema.fdb")));

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    // The real database is put back before the checks, because the ASSERT below leaves the test at
    // once when it fails and would skip a later restore.
    s_dm->setServerAndDatabase(s_db->settings().server, s_db->settings().database);
    EXPECT_EQ(platform.stages->calls, QStringList {});
    // Must be an ASSERT: first() on an empty list is not allowed, so the next line may run only
    // when there is a message.
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_FALSE(messages.errors.first().isEmpty());
    RunLock other(RunLock::lockFileFor(programFolder));
    EXPECT_TRUE(other.tryAcquire()) << "the refused run let the lock go";
}

// A package that could not be unpacked is reported as such, not as "nothing to update".
TEST_F(RunControllerTest, FailedPackageIsReportedAsAFailure)
{
    TfrmVazaZezaduz& w = ready();
    // The hook runs while the installation stage is being called and leaves its result in the
    // run's state, as a real stage would. It looks up platform.stages->run when it is called, not
    // when it is set.
    platform.stages->onInstall = [this] { platform.stages->run->packageFailed = true; };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    // The failure text takes the place of the Skipped report; the run still reaches its end and
    // sends Stage5.
    EXPECT_EQ(reports(),
        (QStringList {Stage1, Stage2,
            QStringLiteral("New version: db and reports update skipped: package unpacking failed"), Stage5}));
}

// Cancelling must leave no trace. The log file is compared byte for byte with its content before
// the click, so even an added blank line would show.
TEST_F(RunControllerTest, CancelledDialogChangesNothing)
{
    TfrmVazaZezaduz& w = ready();
    // An empty optional is the scripted "cancelled"; the dialog still counts as shown once.
    platform.startAnswer.reset();
    const QByteArray logBefore = test::readAll(w.runLog()->file()->path());

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.startDialogShown, 1);
    EXPECT_EQ(platform.stages->calls, QStringList {});
    EXPECT_EQ(test::readAll(w.runLog()->file()->path()), logBefore);
    EXPECT_EQ(gridMessages().filter(QStringLiteral("START")).size(), 0);
    EXPECT_TRUE(server.requestsFor(ReportScript).isEmpty());
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
}

// Index 1 stands for two hours: 2 * 3600 = 7200 seconds, shown as "02:00:00". The start is only
// armed, so no stage is called and nothing is reported yet.
TEST_F(RunControllerTest, DelayedChoiceArmsTheCountdownInsteadOfRunning)
{
    TfrmVazaZezaduz& w = ready();
    TStartChoice later;
    later.delayStart = true;
    later.startZaIndex = 1; // "2 sata"
    platform.startAnswer = later;

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls, QStringList {});
    EXPECT_TRUE(controlsOf(w).StartTimer->isActive());
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_TRUE(w.ownState().bStartDelay);
    EXPECT_EQ(w.ownState().StartDelaySecs, 7200);
    EXPECT_TRUE(controlsOf(w).HTMLabel3->isVisibleTo(&w));
    EXPECT_EQ(controlsOf(w).HTMLabel3->text(), QStringLiteral("02:00:00"));

    // One tick is made by hand instead of waiting a second: 7200 becomes 7199, shown as
    // "01:59:59".
    w.StartTimerTimer();
    test::waitForRun(w);
    EXPECT_EQ(controlsOf(w).HTMLabel3->text(), QStringLiteral("01:59:59"));
    EXPECT_TRUE(server.requestsFor(ReportScript).isEmpty());
}

// The countdown's end starts the run without the dialog; when the checks
// fail then, the error shows and the delayed start stays as it was.
TEST_F(RunControllerTest, DelayedStartWhoseChecksFailKeepsStartDisabled)
{
    TfrmVazaZezaduz& w = ready({QStringLiteral("-m")});
    TStartChoice later;
    later.delayStart = true;
    platform.startAnswer = later;
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    // With no seconds left the next tick is the one that starts the run. The connection is cut
    // only now, after the delayed start was accepted, so that the checks fail at the countdown's
    // end.
    w.ownState().StartDelaySecs = 0;
    w.connectivity().InternetRadi = false;

    w.StartTimerTimer();
    test::waitForRun(w);

    // Still one: the dialog was shown for the click that armed the countdown, not again when the
    // countdown ran out.
    EXPECT_EQ(platform.startDialogShown, 1);
    EXPECT_FALSE(controlsOf(w).StartTimer->isActive());
    EXPECT_EQ(platform.stages->calls, QStringList {});
    EXPECT_EQ(controlsOf(w).lblStartError->text(), QStringLiteral("Internet konekcija nije aktivna!"));
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_TRUE(w.ownState().bStartDelay);
    EXPECT_FALSE(tray->isVisible()) << "the window came back from the tray";
}

// The plain run: no hook sets PokreniUpdater, so the external programs and their logs are left
// out, the Skipped report is sent and both log buttons stay hidden. Other tests differ from this
// one by a single scripted change.
TEST_F(RunControllerTest, RunWithoutPackageSkipsTheExternalStages)
{
    TfrmVazaZezaduz& w = ready();

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls, (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates")}));
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Skipped, Stage5}));
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabEnd);
    EXPECT_EQ(pointerStage(), 5);
    EXPECT_FALSE(controlsOf(w).AdvToolButton1->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).AdvToolButton2->isVisibleTo(&w));
    EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    EXPECT_EQ(gridMessages().filter(QStringLiteral("Ažuriranje - ")),
        (QStringList {QStringLiteral("Ažuriranje - START"), QStringLiteral("Ažuriranje - Završeno")}));
    EXPECT_TRUE(logText().contains(QStringLiteral(" - Info; Ažuriranje - Završeno\r\n")));
    // The offer counts as used up, so the flag falls, while the list itself stays for the end
    // page. Clearing the list belongs to the resident reset.
    EXPECT_FALSE(w.offer().ImaNovaVerzija);
    EXPECT_FALSE(w.ownState().bStartDelay);
    // Restored after the run: the exit button, the cursor and the busy indicator.
    EXPECT_TRUE(controlsOf(w).btnIzlaz->isEnabled());
    // Qt keeps override cursors on a stack. A null pointer here means that each cursor set during
    // the run was also taken back.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controlsOf(w).AdvCircularProgress1->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).Image2->isVisibleTo(&w));
    // Not resident: the window stays on the end page with its list.
    EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 1);
    EXPECT_EQ(w.offer().UpdProgInfoList.size(), 1U);
}

// The check's reports pile up while the web log script stalls; a run started
// meanwhile still has each of its reports delivered, in order, after them,
// and the run log says once that the check's surplus was dropped.
TEST_F(RunControllerTest, ARunsReportsGetThroughAQueueTheCheckFilled)
{
    TfrmVazaZezaduz& w = ready();
    // Set up after ready(), so that the window's start is not held up. From here on the server
    // keeps back its answer to the script until release() is called.
    test::HeldAnswer script(server, ReportScript, "1");
    QStringList checkReports;
    // Three more than fit. With the 64 named in the message, 67 reports are handed in: the first
    // 64 are kept, the last 3 dropped. The report waiting for its answer counts as one of the 64,
    // since exactly 64 check reports arrive in the end.
    for (std::size_t i = 0; i < RemoteLogQueue::DefaultCapacity + 3; ++i) {
        const QString text = QStringLiteral("New version: offered modulid: %1, version: 1.0.0.1").arg(i);
        checkReports << text;
        w.SendRemoteLog(text); // on the window's thread, as the check does
    }
    ASSERT_TRUE(script.waitForRequest());
    const QString dropped = QStringLiteral("Web log ne prima izveštaje: 64 izveštaja provere čeka na slanje; novi "
                                           "izveštaji provere se ne šalju dok se red ne isprazni.");
    // One message for three dropped reports: it is written when the dropping begins, not for each
    // report.
    EXPECT_EQ(gridMessages().filter(QStringLiteral("Web log")), QStringList {dropped});

    controlsOf(w).btnStart->click();
    // The run hands its first report in while the queue is still full.
    EXPECT_TRUE(QTest::qWaitFor([this] { return pointerStage() == 1; }, 30000));
    // The reports behind the held one can go out only after this, so the release has to come
    // before the wait for the run's end.
    script.release();
    ASSERT_TRUE(test::waitForRun(w));

    const QStringList expected
        = checkReports.mid(0, RemoteLogQueue::DefaultCapacity) + QStringList {Stage1, Stage2, Skipped, Stage5};
    EXPECT_EQ(reports(), expected);
    EXPECT_TRUE(logText().contains(QStringLiteral(" - Greška; ") + dropped + QStringLiteral("\r\n")));
    // The queue is empty again, so this check report is accepted. That is the moment at which the
    // log says how many were lost: 67 - 64 = 3.
    w.SendRemoteLog(QStringLiteral("New version: offered modulid: 14, version: 4.2.0.120"));
    EXPECT_EQ(gridMessages().filter(QStringLiteral("Web log")),
        (QStringList {dropped, QStringLiteral("Web log ponovo prima izveštaje provere; nije poslato: 3.")}));
    w.show();
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-ui-run-end-reports-dropped")));
}

TEST_F(RunControllerTest, BusyStateWhileTheStagesRun)
{
    TfrmVazaZezaduz& w = ready();
    // The flags start with the opposite of what is expected. If the hook were never called, the
    // checks at the end would fail instead of passing by chance.
    bool exitEnabled = true;
    bool busyShown = false;
    bool hourglass = false;
    int stageDuringCheck = 0;
    platform.stages->onSystemCheck = [&] {
        // Qt widgets may be used on the window's thread only, so the hook has them read there. The
        // values land in locals of the test, which outlive the run because waitForRun() comes
        // before the checks.
        test::onWindowThread([&] {
            exitEnabled = controlsOf(w).btnIzlaz->isEnabled();
            busyShown = controlsOf(w).AdvCircularProgress1->isVisibleTo(&w);
            hourglass = QApplication::overrideCursor() != nullptr;
            stageDuringCheck = pointerStage();
        });
    };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_FALSE(exitEnabled);
    EXPECT_TRUE(busyShown);
    EXPECT_TRUE(hourglass);
    // The pointer already stands at stage 2 while the system check runs; stage 1 covers the checks
    // before it.
    EXPECT_EQ(stageDuringCheck, 2);
}

// PokreniUpdater set during the installation is what sends the run on to the external programs.
// Their logs are shown after them, the Skipped report is left out, and the log buttons appear on
// the end page.
TEST_F(RunControllerTest, UnpackedPackageRunsTheExternalStagesAndShowsTheirLogs)
{
    TfrmVazaZezaduz& w = ready();
    platform.stages->onInstall = [this] { platform.stages->run->PokreniUpdater = true; };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls,
        (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates"),
            QStringLiteral("RunExternalUpdaters"), QStringLiteral("ShowUpdaterLog"),
            QStringLiteral("ShowListografLog")}));
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Stage5}));
    EXPECT_TRUE(controlsOf(w).AdvToolButton1->isVisibleTo(&w));
    EXPECT_TRUE(controlsOf(w).AdvToolButton2->isVisibleTo(&w));
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabEnd);
}

// A false result from the external stage ends the run on the spot: no logs, no Stage5, no
// completion message. What the run had changed for its duration, the exit button, the cursor and
// the progress indicator, is still restored.
TEST_F(RunControllerTest, StoppedExternalStageLeavesTheWindowOnTheDownloadPage)
{
    TfrmVazaZezaduz& w = ready();
    platform.stages->onInstall = [this] { platform.stages->run->PokreniUpdater = true; };
    platform.stages->externalResult = false;

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls.last(), QStringLiteral("RunExternalUpdaters"));
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabDownload);
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2}));
    EXPECT_TRUE(messages.informations.isEmpty());
    EXPECT_TRUE(controlsOf(w).btnIzlaz->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controlsOf(w).AdvCircularProgress1->isVisibleTo(&w));
}

// A package unpacked before the break still has its logs shown, but no
// external program runs.
TEST_F(RunControllerTest, BrokenOffInstallationStillEndsTheRun)
{
    TfrmVazaZezaduz& w = ready();
    platform.stages->onInstall = [this] { platform.stages->run->PokreniUpdater = true; };
    // Both values matter together: the package counts as unpacked, yet the installation reports a
    // break. The result false keeps RunExternalUpdaters from being called, while PokreniUpdater
    // still brings up the two logs.
    platform.stages->installResult = false;

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls,
        (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates"), QStringLiteral("ShowUpdaterLog"),
            QStringLiteral("ShowListografLog")}));
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Stage5}));
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabEnd);
    EXPECT_EQ(messages.informations.size(), 1);
}

// With shutdown ticked, the end of the run asks for power-off once and closes the window. Services
// the run had stopped stay stopped, and no completion message holds up the shutdown.
TEST_F(RunControllerTest, ShutdownEndsTheProgramWithoutRestartingAnything)
{
    TfrmVazaZezaduz& w = ready({QStringLiteral("-m")});
    w.show();
    controlsOf(w).cbShutDown->setChecked(true);
    // The service is registered as stopped and put on the run's start list, so a restart would be
    // possible and would show up in the recorded calls. Without it the check for no "Start" call
    // would prove nothing.
    platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);
    platform.stages->onSystemCheck
        = [this] { platform.stages->run->StartProcList << TStartEntry::service(QStringLiteral("svcRavlin")); };
    bool closed = false;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.power->requests, 1);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(platform.services->calls().filter(QStringLiteral("Start")).isEmpty());
    EXPECT_TRUE(messages.informations.isEmpty());
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Skipped, Stage5})) << "no resident reset";
}

// A refused power-off is not reported; the window closes all the same.
TEST_F(RunControllerTest, RefusedShutdownStillClosesTheWindow)
{
    TfrmVazaZezaduz& w = ready();
    controlsOf(w).cbShutDown->setChecked(true);
    // The power-off request is turned down. The window has to close even so, and without an error
    // box that would wait for an answer.
    platform.power->accepts = false;
    bool closed = false;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closed] { closed = true; });

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_TRUE(closed);
    EXPECT_TRUE(messages.errors.isEmpty());
}

// After a self-update the run ends as any other: the same reports, what was
// stopped started again (a failure there written to the file), and only then
// the new instance; the log file is closed last, with "AppRestart".
TEST_F(RunControllerTest, SelfUpdateEndsLikeAnyRunAndRestartsLast)
{
    struct Case {
        const char* name;
        QStringList arguments;
        QStringList reports;
    };
    const QList<Case> cases {
        {"started by hand", {}, {Stage1, Stage2, Skipped, Stage5}},
        {"resident", {QStringLiteral("-m")}, {Stage1, Stage2, Skipped, Stage5, Stage1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list of opened programs would otherwise still hold the entries of the case before.
        platform.opener->opened.clear();
        TfrmVazaZezaduz& w = ready(c.arguments);
        w.offer().NewVazaZezaduz = true;
        platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);
        const QString fibs = QStringLiteral("/opt/FIBS/FIBS.exe");
        // The fake refuses to open this program but records the attempt, so it appears in "opened"
        // although its start failed.
        platform.opener->refused = QStringList {fibs};
        platform.stages->onSystemCheck = [this, &fibs] {
            platform.stages->run->StartProcList << TStartEntry::service(QStringLiteral("svcRavlin"))
                                                << TStartEntry::program(fibs);
        };
        // Noted while the log is open; the run closes the log at its end, and the file is read
        // after that.
        const QString logPath = w.runLog()->file()->path();
        const qsizetype reportsBefore = reports().size();
        const qsizetype informationsBefore = messages.informations.size();

        controlsOf(w).btnStart->click();
        test::waitForRun(w);

        EXPECT_EQ(reports().mid(reportsBefore), c.reports);
        // The order is the point: the stopped program is started first, minimized, and this
        // program's new instance last, in a normal window.
        EXPECT_EQ(platform.opener->opened,
            (QStringList {
                fibs + QStringLiteral(" minimized"), w.services().program.filePath + QStringLiteral(" normal")}));
        EXPECT_EQ(platform.services->state(QStringLiteral("svcRavlin")), FakeServiceManager::State::Running);
        EXPECT_EQ(messages.informations.size(), informationsBefore) << "the new instance speaks to the user";
        EXPECT_TRUE(w.terminationRequested());
        const QString log = fromAnsi(test::readAll(logPath));
        EXPECT_TRUE(log.contains(QStringLiteral("Pokretanje programa %1 nije uspelo.").arg(fibs))) << log.toStdString();
        EXPECT_TRUE(log.endsWith(QStringLiteral(" - AppRestart\r\n"))) << log.toStdString();
        // The log file is released for the new instance, which may open the same name.
        EXPECT_FALSE(w.runLog()->isOpen());
        // Opening a log in the same folder at the same clock time stands for the new instance. It
        // has to succeed without errors, which it would not if the old log still held the file.
        RunLogFile::OpenResult second = RunLogFile::open(programFolder, clock.now());
        EXPECT_TRUE(second.errors.isEmpty()) << second.errors.join(QLatin1Char('|')).toStdString();
        // The second log is closed before the next case opens its own in the same folder.
        second.file.reset();
        window.reset();
    }
}

// On Linux a program's file has no ".exe"; what an entry is was recorded
// when it was stopped, and a resident instance goes on to its next check.
TEST_F(RunControllerTest, StoppedProgramWithoutExtensionIsOpenedAndTheServiceStarted)
{
    TfrmVazaZezaduz& w = ready({QStringLiteral("-m")});
    platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);
    const QString fibs = programFolder + QStringLiteral("/FIBS/FIBSBackup");
    // The kind of an entry is fixed when it is created, by service() or program(). The path has no
    // extension to tell by, so the run must rely on the recorded kind.
    platform.stages->onSystemCheck = [this, &fibs] {
        platform.stages->run->StartProcList << TStartEntry::service(QStringLiteral("svcRavlin"))
                                            << TStartEntry::program(fibs);
    };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.opener->opened, QStringList {fibs + QStringLiteral(" minimized")});
    EXPECT_EQ(platform.services->calls().filter(QStringLiteral("StartServiceByName")),
        QStringList {QStringLiteral("StartServiceByName svcRavlin")});
    EXPECT_EQ(platform.services->state(QStringLiteral("svcRavlin")), FakeServiceManager::State::Running);
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Skipped, Stage5, Stage1})) << "ready for the next check";
    // The start list is emptied, so the next run of this resident instance does not start the same
    // entries again.
    EXPECT_TRUE(w.runState().StartProcList.isEmpty());
}

// Whatever one entry does, the others are started, the end is reached and a
// resident instance checks again; each failure stands in the run log.
TEST_F(RunControllerTest, EntryThatCannotBeStartedLeavesTheOthersStarted)
{
    TfrmVazaZezaduz& w = ready({QStringLiteral("-m")});
    platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);
    platform.services->setStartError(QStringLiteral("svcRavlin"), QStringLiteral("Servis je onemogućen."));
    platform.services->addService(QStringLiteral("FIBSBackupService"), FakeServiceManager::State::Stopped);
    const QString fibs = programFolder + QStringLiteral("/FIBS/FIBSBackup");
    platform.opener->refused = {fibs};
    const QString other = programFolder + QStringLiteral("/FIBS/Drugi");
    // Five entries, with the failures placed before good ones: a service with a start error, an
    // unknown service, a refused program, then a program and a service that start. Giving up at a
    // failure would leave the last two out.
    platform.stages->onSystemCheck = [&] {
        platform.stages->run->StartProcList << TStartEntry::service(QStringLiteral("svcRavlin"))
                                            << TStartEntry::service(QStringLiteral("nema"))
                                            << TStartEntry::program(fibs) << TStartEntry::program(other)
                                            << TStartEntry::service(QStringLiteral("FIBSBackupService"));
    };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.opener->opened,
        (QStringList {fibs + QStringLiteral(" minimized"), other + QStringLiteral(" minimized")}));
    EXPECT_EQ(platform.services->calls().filter(QStringLiteral("StartServiceByName")),
        (QStringList {QStringLiteral("StartServiceByName svcRavlin"), QStringLiteral("StartServiceByName nema"),
            QStringLiteral("StartServiceByName FIBSBackupService")}));
    EXPECT_EQ(platform.services->state(QStringLiteral("FIBSBackupService")), FakeServiceManager::State::Running);
    // Failed restarts go to the run log and not into message boxes, so that an unattended resident
    // instance is not held up by them.
    EXPECT_TRUE(messages.errors.isEmpty()) << messages.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(messages.informations, QStringList {QStringLiteral("Ažuriranje poslovnog sistema je završeno.")});
    EXPECT_EQ(reports().last(), Stage1) << "ready for the next check";
    const QString log = logText();
    EXPECT_TRUE(
        log.contains(QStringLiteral(" - Greška; Pokretanje servisa svcRavlin nije uspelo: Servis je onemogućen.\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - Info; Servis nema nije pokrenut: ne postoji ili je već pokrenut.\r\n")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" - Greška; Pokretanje programa %1 nije uspelo.\r\n").arg(fibs)))
        << log.toStdString();
    // The service that did start must not get a line saying it was not started.
    EXPECT_FALSE(log.contains(QStringLiteral("FIBSBackupService nije")));
}

TEST_F(RunControllerTest, ErrorEscapingAStageIsReportedAndTheWindowRestored)
{
    TfrmVazaZezaduz& w = ready();
    // An exception that the stage does not catch. It has to come out as one message with its own
    // text, and the window has to be usable again as after any other stop.
    platform.stages->onInstall = [] { throw std::runtime_error("Neočekivana greška"); };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(messages.errors, QStringList {QStringLiteral("Neočekivana greška")});
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabDownload);
    EXPECT_TRUE(controlsOf(w).btnIzlaz->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(controlsOf(w).AdvCircularProgress1->isVisibleTo(&w));
    EXPECT_FALSE(w.ownState().bStartDelay);
}

// A close that comes while a stage waits (the window's, the tray menu's exit)
// is put off until the run has returned: the run ends on its own lists and
// log, and then the program ends.
TEST_F(RunControllerTest, CloseDuringTheRunEndsTheProgramAfterIt)
{
    using Desktop = test::FakeTrayIcon::Desktop;
    struct Case {
        const char* name;
        Desktop desktop;
        std::function<void(TfrmVazaZezaduz&)> close;
    };
    const QList<Case> cases {
        {"window", Desktop::WithoutTray, [](TfrmVazaZezaduz& w) { w.close(); }},
        {"tray menu", Desktop::WithTray,
            [this](TfrmVazaZezaduz& w) {
                // Sent to the tray first: its menu is there only while the window is not.
                controlsOf(w).Image2->click();
                // chooseExit() tells whether the menu could be used at all; if it could not, the
                // case would test nothing.
                EXPECT_TRUE(tray->chooseExit());
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages are collected across the windows of a test, and the check below expects exactly
        // one for this case.
        messages.informations.clear();
        TfrmVazaZezaduz& w = ready({}, c.desktop);
        w.show();
        const QString logPath = w.runLog()->file()->path();
        int closedCount = 0;
        // -1 means that the window has not closed. Once it closes, this holds the number of
        // messages shown by then: 1 if the completion message came first, 0 if the close did.
        qsizetype informationsAtClose = -1;
        QObject::connect(&w, &TfrmVazaZezaduz::closed, [&] {
            ++closedCount;
            informationsAtClose = messages.informations.size();
        });
        bool closedInside = true;
        std::size_t listInside = 0;
        bool logOpenInside = false;
        platform.stages->onInstall = [&] {
            // The close is asked for in the middle of the installation, on the window's thread,
            // and its effect is read right after: the window must not have closed yet, the update
            // list must still hold its record and the log must be open.
            test::onWindowThread([&] {
                c.close(w);
                closedInside = closedCount > 0;
                listInside = w.offer().UpdProgInfoList.size();
                logOpenInside = w.runLog()->isOpen();
            });
        };

        controlsOf(w).btnStart->click();
        test::waitForRun(w);

        EXPECT_FALSE(closedInside);
        EXPECT_EQ(listInside, 1U);
        EXPECT_TRUE(logOpenInside);
        EXPECT_EQ(
            platform.stages->calls, (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates")}));
        // Just the last two reports are compared, because the server also holds those of the case
        // before.
        EXPECT_EQ(reports().mid(reports().size() - 2), (QStringList {Skipped, Stage5}));
        EXPECT_EQ(closedCount, 1);
        EXPECT_EQ(informationsAtClose, 1) << "the run was told complete before the window closed";
        EXPECT_FALSE(w.runLog()->isOpen());
        const QString log = fromAnsi(test::readAll(logPath));
        const qsizetype done = log.indexOf(QStringLiteral(" - Info; Ažuriranje - Završeno\r\n"));
        const qsizetype ended = log.indexOf(QStringLiteral(
            " - Info; Kraj rada programa zatražen je tokom ažuriranja i izvršen po njegovom završetku.\r\n"));
        // indexOf() gives -1 for a missing line. The first check rules that out, and the second
        // then proves that the closing line stands after the completion line.
        EXPECT_GE(done, 0) << log.toStdString();
        EXPECT_GT(ended, done) << log.toStdString();
        EXPECT_TRUE(log.endsWith(QStringLiteral("završetku.\r\n"))) << "the last line";
        window.reset();
    }
}

// The settings change the paths a run works with: neither Shift+F1 nor the
// button opens them until the run has returned.
TEST_F(RunControllerTest, SettingsStayShutDuringTheRun)
{
    TfrmVazaZezaduz& w = ready();
    w.show();
    bool buttonShownInside = true;
    bool buttonEnabledInside = true;
    platform.stages->onInstall = [&] {
        test::onWindowThread([&] {
            // Both ways in are tried while the run goes on: the key combination that shows the
            // button, and the button's handler, called directly. The hook serves both runs of this
            // test, so the two flags hold the values of the latest one.
            w.FormKeyDown(Qt::Key_F1, Qt::ShiftModifier);
            buttonShownInside = controlsOf(w).btnPodesavanja->isVisibleTo(&w);
            buttonEnabledInside = controlsOf(w).btnPodesavanja->isEnabled();
            w.btnPodesavanjaClick();
        });
    };
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    EXPECT_FALSE(buttonShownInside);
    EXPECT_EQ(platform.settingsDialogShown, 0);

    // Shown before the run, it stays shut while the run goes on.
    w.FormKeyDown(Qt::Key_F1, Qt::ShiftModifier);
    // Before the second run the button is made visible, so this time the disabled state is what
    // keeps the settings shut.
    ASSERT_TRUE(controlsOf(w).btnPodesavanja->isVisibleTo(&w));
    // The first run ended on the end page; a new one has to begin from the start page.
    controlsOf(w).PageCtrl->setCurrentWidget(controlsOf(w).tabStart);
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    EXPECT_FALSE(buttonEnabledInside);
    EXPECT_EQ(platform.settingsDialogShown, 0);
    EXPECT_TRUE(controlsOf(w).btnPodesavanja->isEnabled()) << "after the run";
    controlsOf(w).btnPodesavanja->click();
    EXPECT_EQ(platform.settingsDialogShown, 1);
}

// A run that the delayed start begins while the settings dialog is open:
// OK is refused with a message and the dialog keeps what was typed, the run
// keeps the settings it started with, and once it has ended (in resident mode
// too, where the window goes back to the tray) the same OK saves the edits.
struct SettingsDuringRunCase {
    // Used as the suffix of the test's name and in the screenshot's file name, so it should
    // consist of plain letters and digits.
    const char* name;
    QStringList arguments;
    QStringList reports;
};

class SettingsDuringRunTest : public RunControllerTest, public ::testing::WithParamInterface<SettingsDuringRunCase> { };

TEST_P(SettingsDuringRunTest, TypedSettingsAreKeptUntilTheyCanBeSaved)
{
    // Brings up the real dialog in place of the scripted answer, because the test types into its
    // fields and presses its OK button.
    platform.realSettingsDialog = true;
    TfrmVazaZezaduz& w = ready(GetParam().arguments);
    w.show();
    TStartChoice later;
    later.delayStart = true;
    platform.startAnswer = later;
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    ASSERT_TRUE(controlsOf(w).StartTimer->isActive());
    // A copy, not a reference: it is compared with the live settings during and after the run.
    const LoadedSettings before = w.settings();

    w.FormKeyDown(Qt::Key_F1, Qt::ShiftModifier);
    controlsOf(w).btnPodesavanja->click();
    // The click returns while the dialog is still open, so the dialog is found as the active modal
    // widget. QPointer turns null when the dialog is deleted, which lets the test tell an open
    // dialog from a closed one.
    QPointer<TfrmPodesavanja> dialog = qobject_cast<TfrmPodesavanja*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    const QString typedUpdater = updater + QStringLiteral("-novi");
    const QString typedLocation = server.url(QStringLiteral("/novo/update/update.txt"));
    dialog->ebUpdaterPath->setText(typedUpdater);
    dialog->ebUpdFile->setText(typedLocation);
    dialog->rgUporedjivanje->setItemIndex(1);

    // Shared with the hook, which runs beside the test's thread: inInstall says that the run has
    // got there, goOn lets it continue. They are atomic because both threads use them at the same
    // time.
    std::atomic<bool> inInstall = false;
    std::atomic<bool> goOn = false;
    QString updaterSeenByRun;
    qint32 checkTypeSeenByRun = -1;
    platform.stages->onInstall = [&] {
        inInstall = true;
        // Holds the run inside the installation while the test works with the dialog. The settings
        // are read after the loop, so they show what the run sees once OK has been refused.
        while (!goOn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        updaterSeenByRun = w.settings().UpdaterPath;
        checkTypeSeenByRun = w.settings().CheckType;
    };
    // The countdown's last tick, from the window's own timer.
    w.ownState().StartDelaySecs = 0;
    // qWaitFor() keeps handling events meanwhile; without that the window's timer could not make
    // the tick that starts the run.
    ASSERT_TRUE(QTest::qWaitFor([&inInstall] { return inInstall.load(); }, 30000));

    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible()) << "OK during the run closed the dialog";
    EXPECT_TRUE(dialog->lblRefusal->isVisible());
    EXPECT_EQ(dialog->lblRefusal->text(),
        QStringLiteral("Ažuriranje je u toku: izmene nisu sačuvane, ali su zadržane. Pritisnite „U redu” kada se "
                       "završi."));
    // Compares the height the wrapped text needs at the label's present width with the height it
    // has, so a message whose lower lines are cut off fails here.
    EXPECT_LE(dialog->lblRefusal->heightForWidth(dialog->lblRefusal->width()), dialog->lblRefusal->height())
        << "lines cut off";
    EXPECT_EQ(dialog->ebUpdaterPath->text(), typedUpdater);
    EXPECT_EQ(dialog->ebUpdFile->text(), typedLocation);
    EXPECT_EQ(dialog->rgUporedjivanje->itemIndex(), 1);
    EXPECT_EQ(w.settings().UpdaterPath, before.UpdaterPath);
    EXPECT_EQ(w.settings().CheckType, before.CheckType);
    {
        QPixmap shot = w.grab();
        QPainter painter(&shot);
        // Grabbing the window does not take in the dialog, which is a window of its own. It is
        // painted on top, shifted by the distance between the two on the screen.
        painter.drawPixmap(dialog->mapToGlobal(QPoint()) - w.mapToGlobal(QPoint()), dialog->grab());
        painter.end();
        EXPECT_TRUE(test::saveScreenshot(
            shot, QStringLiteral("vz-settings-refused-during-run-%1").arg(QString::fromUtf8(GetParam().name))));
    }

    goOn = true;
    ASSERT_TRUE(test::waitForRun(w));
    EXPECT_EQ(updaterSeenByRun, before.UpdaterPath);
    EXPECT_EQ(checkTypeSeenByRun, before.CheckType);
    EXPECT_EQ(reports(), GetParam().reports);
    ASSERT_NE(dialog, nullptr) << "the run's end closed the dialog";
    EXPECT_TRUE(dialog->isVisible()) << "the user no longer sees the edits";
    EXPECT_EQ(dialog->ebUpdaterPath->text(), typedUpdater);

    QTest::mouseClick(dialog->btnOk, Qt::LeftButton);
    // The dialog is gone when the QPointer is null. That OK was accepted follows from this, and
    // the settings below show that the typed values were taken over.
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 5000));
    EXPECT_EQ(w.settings().UpdaterPath, typedUpdater);
    EXPECT_EQ(w.settings().UpdFileLocation, typedLocation);
    EXPECT_EQ(w.settings().CheckType, 1);
    // Reads the address back from the CONFIG database, so the check covers the stored value as
    // well as the one in memory.
    w.services().dm.openConfig();
    EXPECT_EQ(w.services().dm.parameter(QStringLiteral("autoupd_file_url")), typedLocation);
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisibleTo(&w));
}

INSTANTIATE_TEST_SUITE_P(Modes, SettingsDuringRunTest,
    ::testing::Values(SettingsDuringRunCase {"normal", {}, {Stage1, Stage2, Skipped, Stage5}},
        SettingsDuringRunCase {"resident", {QStringLiteral("-m")}, {Stage1, Stage2, Skipped, Stage5, Stage1}}),
    [](const ::testing::TestParamInfo<SettingsDuringRunCase>& param) { return std::string(param.param.name); });

// A start that reaches the run while one is going on (the page changed
// again from inside a stage) runs nothing of its own.
TEST_F(RunControllerTest, RunDoesNotStartInsideAnother)
{
    TfrmVazaZezaduz& w = ready();
    int inner = 0;
    platform.stages->onInstall = [&w, &inner] {
        // Calls the handler just once. If a second run did start inside the first, its own
        // installation stage would not start a third, and the doubled calls would show in the
        // checks below.
        if (inner++ == 0) {
            test::onWindowThread([&w] { w.PageCtrlChange(); });
        }
    };

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(platform.stages->calls, (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates")}));
    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Skipped, Stage5}));
    EXPECT_EQ(messages.informations.size(), 1);
}

// Compares the window after a resident run with what the next check needs: first page, pointer at
// stage 1, Start disabled, and no leftovers of the old offer. The run sets a package, a start
// list, a tooltip and log rows beforehand, so that there is something to clear.
TEST_F(RunControllerTest, ResidentResetPreparesTheNextCheck)
{
    TfrmVazaZezaduz& w = ready({QStringLiteral("-m")});
    w.show();
    // The window must be on screen first; otherwise finding it hidden in the tray at the end would
    // say nothing about the reset.
    ASSERT_FALSE(tray->isVisible()) << "the window is on screen";
    controlsOf(w).imgInfo->setToolTip(QStringLiteral("Nove verzije|x|0"));
    controlsOf(w).imgInfo->show();
    platform.stages->onInstall = [this] { platform.stages->run->PokreniUpdater = true; };
    platform.stages->onSystemCheck
        = [this] { platform.stages->run->StartProcList << TStartEntry::service(QStringLiteral("svcRavlin")); };
    platform.services->addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);

    controlsOf(w).btnStart->click();
    test::waitForRun(w);

    EXPECT_EQ(reports(), (QStringList {Stage1, Stage2, Stage5, Stage1}));
    EXPECT_EQ(pointerStage(), 1);
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    EXPECT_TRUE(w.isHiddenInTray());
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_FALSE(controlsOf(w).imgInfo->isVisibleTo(&w));
    EXPECT_TRUE(controlsOf(w).imgInfo->toolTip().isEmpty());
    EXPECT_FALSE(controlsOf(w).AdvToolButton1->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).Label1->isVisibleTo(&w));
    EXPECT_EQ(controlsOf(w).lvUpdProgData->topLevelItemCount(), 0);
    EXPECT_TRUE(w.offer().UpdProgInfoList.empty());
    EXPECT_TRUE(w.runState().StartProcList.isEmpty());
    EXPECT_FALSE(w.ownState().fProcessingUpdFile);
    EXPECT_FALSE(w.runState().PokreniUpdater);
    EXPECT_EQ(platform.stages->externalResultsForgotten, 1) << "what the external updaters reported";
    EXPECT_EQ(w.ownState().StartDelaySecs, 0);
    EXPECT_FALSE(controlsOf(w).HTMLabel3->isVisibleTo(&w));
    EXPECT_EQ(gridMessages().join(QString()).trimmed(), QString()) << "the run log grid is emptied";
    EXPECT_EQ(messages.informations.size(), 1);
}

TEST_F(RunControllerTest, ReportStageOutsideOneToFiveSendsNothing)
{
    TfrmVazaZezaduz& w = ready();
    w.ReportStage(3);
    // Stage 3 is reported first, so the pointer stands away from the edges. Calls with 0 and 6 lie
    // just outside the range 1 to 5 and must leave it there.
    const int before = pointerStage();
    w.ReportStage(0);
    w.ReportStage(6);
    EXPECT_EQ(pointerStage(), before);
    // Reports from the window's thread are queued in order: whatever 0 or 6
    // had sent would arrive between the two of stage 3.
    w.ReportStage(3);
    // The reports are sent in the background, so the test waits until two have arrived before it
    // compares the list.
    EXPECT_TRUE(QTest::qWaitFor([this] { return reports().size() >= 2; }, 30000));
    EXPECT_EQ(
        reports(), (QStringList {QStringLiteral("New version: db update"), QStringLiteral("New version: db update")}));
}

// The page on display decides where an error appears: the start page and the download page have a
// label and a stop sign of their own, the end page shows nothing. Passing false hides them again.
TEST_F(RunControllerTest, StageErrorShowsOnlyOnTheStartAndDownloadPages)
{
    TfrmVazaZezaduz& w = ready();
    controlsOf(w).PageCtrl->setCurrentWidget(controlsOf(w).tabEnd);
    w.ShowStageError(true, QStringLiteral("Greška"));
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).lblProveraError->isVisibleTo(&w));

    controlsOf(w).PageCtrl->setCurrentWidget(controlsOf(w).tabDownload);
    w.ShowStageError(true, QStringLiteral("Greška"));
    EXPECT_TRUE(controlsOf(w).lblProveraError->isVisibleTo(&w));
    EXPECT_TRUE(controlsOf(w).imgStop2->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w));
    w.ShowStageError(false, QString());
    EXPECT_FALSE(controlsOf(w).lblProveraError->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).imgStop2->isVisibleTo(&w));
}

TEST_F(RunControllerTest, SettingsButtonAppliesTheDialogAndHidesItself)
{
    TfrmVazaZezaduz& w = ready();
    // An error is on display beforehand, so the test can tell a cancelled dialog, which leaves it,
    // from an accepted one, which clears it.
    w.ShowStageError(true, QStringLiteral("Nije definisana putanja do podataka za ažuriranje"));
    w.FormKeyDown(Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(controlsOf(w).btnPodesavanja->isVisibleTo(&w));

    controlsOf(w).btnPodesavanja->click(); // cancelled
    EXPECT_EQ(platform.settingsDialogShown, 1);
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisibleTo(&w));
    EXPECT_TRUE(controlsOf(w).lblStartError->isVisibleTo(&w));

    // Starts from the current settings, so just the two values changed below differ from what the
    // window already has.
    SettingsDialogValues values = SettingsDialogValues::fromState(w.settings());
    // The apostrophe is deliberate: pasted into SQL text it would end the string early, so the
    // value has to be passed or quoted properly to be saved.
    values.updFile = QStringLiteral("http://127.0.0.1/o'update/update.txt");
    values.Autorun = true;
    platform.settingsAnswer = values;
    // The button hid itself after the cancelled dialog and must be shown again before it can be
    // used.
    w.FormKeyDown(Qt::Key_F1, Qt::ShiftModifier);
    controlsOf(w).btnPodesavanja->click();

    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisibleTo(&w));
    EXPECT_FALSE(controlsOf(w).lblStartError->isVisibleTo(&w));
    EXPECT_EQ(w.settings().UpdFileLocation, values.updFile);
    const QString entry
        = QString::fromUtf8(test::readAll(folder.filePath(QStringLiteral("autostart/vazazezaduz.desktop"))));
    // The autostart entry has to quote the program's path, which may contain spaces, and pass -m,
    // so that the program starts as a resident instance.
    EXPECT_TRUE(entry.contains(QStringLiteral("\"") + w.services().program.filePath + QStringLiteral("\" -m")))
        << entry.toStdString();
}

// Screenshots for a look: an error on the Start page, the countdown, the
// download page during a run and the end page.
TEST_F(RunControllerTest, Screenshots)
{
    TfrmVazaZezaduz& w = ready();
    w.show();
    w.connectivity().InternetRadi = false;
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-ui-start-error")));

    // Removes the error left by the refused start, so that it does not appear in the picture of
    // the countdown.
    w.ShowStageError(false, QString());
    TStartChoice later;
    later.delayStart = true;
    platform.startAnswer = later;
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-ui-countdown")));

    // Undoes the delayed start by hand: the timer is stopped, the flag cleared, the connection and
    // the immediate answer set again, and Start enabled, since the countdown had disabled it.
    // Without these steps the next click would start no run.
    controlsOf(w).StartTimer->stop();
    w.ownState().bStartDelay = false;
    w.connectivity().InternetRadi = true;
    platform.startAnswer = TStartChoice {};
    controlsOf(w).btnStart->setEnabled(true);
    platform.stages->onInstall = [&w] {
        // The download page is on display only while the run goes on, so its picture is taken from
        // inside the installation stage.
        test::onWindowThread([&w] { EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-ui-run-download"))); });
    };
    controlsOf(w).btnStart->click();
    test::waitForRun(w);
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-ui-run-end")));
}

} // namespace
} // namespace vz
