// The run controller's logic without a window: a fake view, scripted stages,
// and real parts for the rest (CONFIG on the test server, the run log file,
// the run lock, the scheduler).
#include "common/FakeServiceManager.h"
#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "common/core/FakeRunView.h"
#include "common/core/RunFakes.h"
#include "common/db/FakeConfigDatabase.h"
#include "config/ConfigDatabase.h"
#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/RunLock.h"
#include "run/controller/RunController.h"
#include "run/schedule/StartScheduler.h"
#include "support/UpdateOffer.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace vz {
namespace {

using Page = RunView::Page;

// Texts the controller hands to its report callback, compared in full and in order, so their
// spelling must match the program's letter for letter. Skipped and PackageFailed stand in for the
// external updaters when these do not run.
const QString Stage1 = QStringLiteral("New version: start - system check");
const QString Stage2 = QStringLiteral("New version: files download");
const QString Stage5 = QStringLiteral("New version: end");
const QString Skipped = QStringLiteral("New version: db and reports update skiped. no new db updates");
const QString PackageFailed = QStringLiteral("New version: db and reports update skipped: package unpacking failed");
const QString Finished = QStringLiteral("Ažuriranje poslovnog sistema je završeno.");

// One program folder with its run log and run lock, the controller and
// everything it is given; ready for a run: Internet up, both external
// programs present, one new version found, the dialog answering "now".
struct RunBench {
    // The bench keeps only a reference to the CONFIG database, so the caller's object must outlive
    // it. Tests that build several benches share the suite's one database.
    explicit RunBench(ConfigDatabase& config)
        : dm(config)
    {
        // ASSERT macros cannot be used in a constructor, so a log that fails to open is raised as
        // an exception carrying the joined error texts. The test then fails before the controller
        // is exercised.
        const QStringList errors = log.open(programFolder, QStringLiteral("vazazezaduz"));
        if (!errors.isEmpty()) {
            throw std::runtime_error(errors.join(QLatin1Char('\n')).toStdString());
        }
        connectivity.InternetRadi = true;
        // The paths lie in the bench's temporary folder and get real files, because the start
        // checks look at the disk. Several refused starts work by spoiling just one of these two
        // paths.
        loaded.UpdaterPath = folder.filePath(QStringLiteral("Programi/Zovarir"));
        loaded.ListografPath = folder.filePath(QStringLiteral("Programi/Listograf"));
        test::writeProgram(loaded.UpdaterPath, "program");
        test::writeProgram(loaded.ListografPath, "program");
        offer.ImaNovaVerzija = true;
        windowState.fProcessingUpdFile = true;
        // Number 14 is also the module that SetUpTestSuite enters in CONFIG, so the offered update
        // and the installed module belong together.
        auto record = std::make_unique<TUpdateInfo>();
        record->Modul = 14;
        offer.UpdProgInfoList.push_back(std::move(record));
        view.startEnabled = true;
        // A default choice has no delay and so starts the run at once; resetting the optional
        // instead plays a cancelled dialog.
        view.startAnswer = TStartChoice {};
    }

    QString logFileText() const
    {
        // The log file is read as windows-1250, so that letters such as "ž" compare equal to the
        // literals in the tests. Line ends stay as written, which lets tests look for a text
        // directly followed by CR LF.
        QStringDecoder decoder("windows-1250");
        return decoder.decode(test::readAll(log.file()->path()));
    }
    QStringList gridMessages() const
    {
        // Reads the messages from the log's model, not from the file. A text can reach one without
        // the other, so the tests check the two separately.
        QStringList texts;
        for (const RunLogEntry& entry : log.model().entries()) {
            texts << entry.message;
        }
        return texts;
    }
    // Another instance of the same installation.
    RunLock otherInstanceLock() const { return RunLock(runLock.lockFile()); }

    ConfigDatabase& dm;
    // Members are initialised in the order of declaration, and that order matters from here on:
    // the folder must exist before programFolder is made in it, the lock path needs programFolder,
    // and the controller takes references to nearly all that stands above it.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vzcore_XXXXXX")};
    QString programFolder = makeProgramFolder(folder);
    LoadedSettings loaded;
    UpdateOffer offer;
    WindowState windowState;
    ConnectivityState connectivity;
    // The time is fixed, so log entries and the scheduler do not depend on when the test runs.
    test::FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RunLog log {clock, test::serbianRegionalSettings()};
    // The scheduler and the controller are given the same windowState. A countdown armed through
    // one is therefore seen by the other, and tests can shorten it by changing StartDelaySecs.
    StartScheduler scheduler {windowState, clock};
    FakeServiceManager services;
    test::RecordingProgramOpener opener;
    test::RecordingPowerOff power;
    test::RecordingMessageBoxes messages;
    RunLock runLock {RunLock::lockFileFor(programFolder)};
    test::ScriptedStages stages;
    test::FakeRunView view;
    QStringList reports;
    // The report lambda captures this and the services hold references to members, so a bench must
    // stay where it was built. That is why the tests pass it by reference or keep it behind a
    // unique_ptr.
    RunController controller {loaded, offer, windowState, connectivity, view,
        RunControllerServices {stages, log, dm, scheduler, services, opener, power, messages, runLock,
            [this](const QString& text) { reports << text; }, programFolder + QStringLiteral("/vazazezaduz"),
            test::serbianRegionalSettings(), nullptr, {}}};

private:
    // Static because it runs while the members are still being initialised; it uses nothing but
    // the folder passed in. mkpath also creates the parent "Programi".
    static QString makeProgramFolder(const QTemporaryDir& dir)
    {
        const QString path = dir.filePath(QStringLiteral("Programi/Vazazezaduz"));
        QDir().mkpath(path);
        return path;
    }
};

class RunControllerCoreTest : public ::testing::Test {
protected:
    // One CONFIG database for the suite: one installed module, read by the
    // resident reset. The run only closes and reads it, so the fake serves.
    static void SetUpTestSuite()
    {
        s_modules = std::make_unique<QTemporaryDir>();
        s_module = s_modules->filePath(QStringLiteral("Listograf.exe"));
        test::writeFile(s_module, "not a PE file");
        s_dm = std::make_unique<test::FakeConfigDatabase>();
        s_dm->addModule(14, s_module);
        s_dm->connect();
    }
    static void TearDownTestSuite()
    {
        // The suite's objects are released here and not at process exit, the database before the
        // folder holding the module file it names.
        s_dm.reset();
        s_modules.reset();
    }

    // A new bench for each test gives it its own folder, log and lock, so no state is carried over
    // except the shared CONFIG database.
    void SetUp() override { bench = std::make_unique<RunBench>(*s_dm); }

    static inline std::unique_ptr<QTemporaryDir> s_modules;
    static inline QString s_module;
    static inline std::unique_ptr<test::FakeConfigDatabase> s_dm;
    std::unique_ptr<RunBench> bench;
};

// A start whose checks fail shows why on the Start page, runs nothing and
// leaves the lock for the next start.
TEST_F(RunControllerCoreTest, RefusedStarts)
{
    const QString busyText = QStringLiteral("Ažuriranje je već u toku u drugom primerku programa.");
    // The three flags tell where a refusal leaves its traces. Together the cases show the order of
    // the start: the lock is tried first, then START is logged and stage 1 reported, and only then
    // are the Internet and the two programs checked.
    struct Case {
        const char* name;
        // The second argument is a place outside the lambda for another instance's lock. A lock
        // local to the lambda would be gone before the start is tried.
        std::function<void(RunBench&, std::optional<RunLock>&)> breakIt;
        QString error; // the start of the text shown
        bool startLogged; // "Ažuriranje - START" and stage 1 reported
        bool lineInFile; // the text as a line of its own in the run log file
        bool inGrid; // the text as a grid entry
    };
    const QList<Case> cases {
        {"Internet down", [](RunBench& b, auto&) { b.connectivity.InternetRadi = false; },
            QStringLiteral("Internet konekcija nije aktivna!"), true, false, false},
        {"updater missing", [](RunBench& b, auto&) { b.loaded.UpdaterPath += QStringLiteral("-nema"); },
            QStringLiteral("Program za ažuriranje baza ne postoji ili je putanja neispravna!"), true, true, false},
        {"report program missing", [](RunBench& b, auto&) { b.loaded.ListografPath.clear(); },
            QStringLiteral("Program za ažuriranje izveštaja ne postoji ili je putanja neispravna!"), true, true, false},
        {"updater path is a folder", [](RunBench& b, auto&) { b.loaded.UpdaterPath = b.folder.path(); },
            QStringLiteral("Program za ažuriranje baza ne postoji ili je putanja neispravna!"), true, true, false},
        {"report program may not be run",
            [](RunBench& b, auto&) {
                // The file still exists but has lost its execute permission, so a check for mere
                // existence would let this start through.
                QFile::setPermissions(b.loaded.ListografPath, QFile::ReadOwner | QFile::WriteOwner);
            },
            QStringLiteral("Program za ažuriranje izveštaja ne postoji ili je putanja neispravna!"), true, true, false},
        {"run lock held by another instance",
            [](RunBench& b, std::optional<RunLock>& other) {
                other.emplace(b.otherInstanceLock());
                // ASSERT_TRUE returns only from this lambda, not from the test. It needs a
                // function returning void, which is why breakIt has no result.
                ASSERT_TRUE(other->tryAcquire());
            },
            busyText, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b(*s_dm);
        std::optional<RunLock> other;
        c.breakIt(b, other);

        b.controller.btnStartClick();

        // An empty list of calls shows that the refusal comes before the first stage, not that a
        // stage has stopped.
        EXPECT_EQ(b.stages.calls, QStringList {});
        EXPECT_EQ(b.view.page, Page::Start);
        EXPECT_TRUE(b.view.startError.shown);
        EXPECT_TRUE(b.view.startError.text.startsWith(c.error)) << b.view.startError.text.toStdString();
        EXPECT_EQ(b.reports, c.startLogged ? QStringList {Stage1} : QStringList {});
        // With the lock taken elsewhere the pointer keeps its initial 0, since stage 1 is never
        // reported; the other cases get as far as 1.
        EXPECT_EQ(b.view.actionPointer, c.startLogged ? 1 : 0);
        EXPECT_EQ(b.gridMessages().filter(QStringLiteral("Ažuriranje - START")).size(), c.startLogged ? 1 : 0);
        EXPECT_EQ(b.gridMessages().filter(c.error).size(), c.inGrid ? 1 : 0);
        // The separator in front and the CR LF behind make this match only a line whose message is
        // exactly the error. For "Internet down" no such line is expected, though START is logged.
        EXPECT_EQ(b.logFileText().contains(QStringLiteral(" - ") + c.error + QStringLiteral("\r\n")), c.lineInFile);
        EXPECT_TRUE(b.view.startEnabled);
        EXPECT_TRUE(b.messages.errors.isEmpty());
        EXPECT_FALSE(b.controller.runInProgress());
        EXPECT_FALSE(b.runLock.isHeld()) << "the refused start keeps no lock";

        // Mended, the next start runs.
        other.reset();
        // All causes are undone whichever case ran, so one block serves the whole table. The
        // updater's file was never touched, only its path; the report program is written anew
        // because one case took away its permission.
        b.connectivity.InternetRadi = true;
        b.loaded.UpdaterPath = b.folder.filePath(QStringLiteral("Programi/Zovarir"));
        b.loaded.ListografPath = b.folder.filePath(QStringLiteral("Programi/Listograf"));
        test::writeProgram(b.loaded.ListografPath, "program");
        b.controller.btnStartClick();
        // Reaching the End page on the same bench proves that the refusal left nothing behind,
        // such as a held lock or a run still marked as in progress.
        EXPECT_EQ(b.view.page, Page::End);
        EXPECT_FALSE(b.view.startError.shown) << "the error goes when the run starts";
    }
}

TEST_F(RunControllerCoreTest, CancelledDialogChangesNothing)
{
    RunBench& b = *bench;
    b.view.startAnswer.reset();
    // The whole file is compared byte for byte afterwards, so even a START line written before the
    // dialog would be noticed.
    const QByteArray logBefore = test::readAll(b.log.file()->path());

    b.controller.btnStartClick();

    EXPECT_EQ(b.view.startDialogShown, 1);
    // The list holds every call the fake view recorded, so this also rules out a page change or a
    // moved action pointer.
    EXPECT_EQ(b.view.calls, QStringList {QStringLiteral("askStartChoice")});
    EXPECT_EQ(b.stages.calls, QStringList {});
    EXPECT_TRUE(b.reports.isEmpty());
    EXPECT_EQ(test::readAll(b.log.file()->path()), logBefore);
    EXPECT_FALSE(b.windowState.bStartDelay);
}

// A delayed choice arms the countdown; its end starts the run without the dialog.
TEST_F(RunControllerCoreTest, DelayedChoiceArmsTheCountdownAndItsEndRuns)
{
    RunBench& b = *bench;
    TStartChoice later;
    later.delayStart = true;
    // Index 1 means two hours: 2 * 3600 gives the 7200 seconds and the "02:00:00" expected below.
    later.startZaIndex = 1; // "2 sata"
    b.view.startAnswer = later;

    b.controller.btnStartClick();

    EXPECT_EQ(b.stages.calls, QStringList {});
    EXPECT_TRUE(b.view.countdownRunning);
    EXPECT_TRUE(b.view.countdown.visible);
    EXPECT_EQ(b.view.countdown.text, QStringLiteral("02:00:00"));
    EXPECT_FALSE(b.view.startEnabled);
    EXPECT_TRUE(b.windowState.bStartDelay);
    EXPECT_EQ(b.windowState.StartDelaySecs, 7200);
    EXPECT_TRUE(b.reports.isEmpty());
    // Waiting does not count as running: during the countdown another instance may still take the
    // lock.
    EXPECT_FALSE(b.runLock.isHeld());

    // What the window does when the countdown's tick says so.
    b.windowState.StartDelaySecs = 0;
    ASSERT_EQ(b.scheduler.StartTimerTimer(), TStartTickAction::StartRun);
    b.controller.btnStartClick();

    EXPECT_EQ(b.view.startDialogShown, 1) << "no second dialog";
    // value(0) gives an empty string for an empty list, so a run that did not start fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(b.stages.calls.value(0), QStringLiteral("SystemCheck"));
    EXPECT_FALSE(b.windowState.bStartDelay);
}

// The stages one after the other, and how their results decide the rest.
TEST_F(RunControllerCoreTest, StagesOfARun)
{
    const QString sc = QStringLiteral("SystemCheck");
    const QString iu = QStringLiteral("InstallUpdates");
    const QString ext = QStringLiteral("RunExternalUpdaters");
    const QString ul = QStringLiteral("ShowUpdaterLog");
    const QString ll = QStringLiteral("ShowListografLog");
    struct Case {
        const char* name;
        // Most arrangements set a hook on the scripted stages instead of the run state itself,
        // because stages.run is to be changed from inside a stage, once the run is under way.
        std::function<void(RunBench&)> arrange;
        QStringList calls;
        QStringList reports;
        Page page;
        // False only for the stopped external stage, where the run ends without stage 5, without
        // the message and with the offer still standing.
        bool finished; // the end of the run: its log entry, the message, the offer forgotten
        bool logNavigation;
    };
    // Two results decide the path. PokreniUpdater says something was unpacked: it opens the two
    // log pages, and also the external updaters if InstallUpdates returned true. Without it, a
    // true result reports Skipped or PackageFailed, and a false one goes straight to stage 5. So
    // "broken off after unpacking" shows both logs but never calls RunExternalUpdaters.
    const QList<Case> cases {
        {"nothing unpacked", [](RunBench&) {}, {sc, iu}, {Stage1, Stage2, Skipped, Stage5}, Page::End, true, false},
        {"package failed", [](RunBench& b) { b.stages.onInstall = [&b] { b.stages.run->packageFailed = true; }; },
            {sc, iu}, {Stage1, Stage2, PackageFailed, Stage5}, Page::End, true, false},
        {"package unpacked", [](RunBench& b) { b.stages.onInstall = [&b] { b.stages.run->PokreniUpdater = true; }; },
            {sc, iu, ext, ul, ll}, {Stage1, Stage2, Stage5}, Page::End, true, true},
        {"external stage stopped",
            [](RunBench& b) {
                b.stages.onInstall = [&b] { b.stages.run->PokreniUpdater = true; };
                // A false result from the external stage ends the run on the spot: neither log is
                // shown and the page stays at Download.
                b.stages.externalResult = false;
            },
            {sc, iu, ext}, {Stage1, Stage2}, Page::Download, false, false},
        {"installation broken off after unpacking",
            [](RunBench& b) {
                b.stages.onInstall = [&b] { b.stages.run->PokreniUpdater = true; };
                b.stages.installResult = false;
            },
            {sc, iu, ul, ll}, {Stage1, Stage2, Stage5}, Page::End, true, true},
        {"installation broken off", [](RunBench& b) { b.stages.installResult = false; }, {sc, iu},
            {Stage1, Stage2, Stage5}, Page::End, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunBench b(*s_dm);
        c.arrange(b);

        b.controller.btnStartClick();

        EXPECT_EQ(b.stages.calls, c.calls);
        EXPECT_EQ(b.reports, c.reports);
        EXPECT_EQ(b.view.page, c.page);
        // The scripted external stage reports neither stage 3 nor 4, so a run stopped there still
        // shows pointer 2.
        EXPECT_EQ(b.view.actionPointer, c.page == Page::End ? 5 : 2);
        EXPECT_EQ(b.view.logNavigation, c.logNavigation);
        EXPECT_EQ(b.messages.informations, c.finished ? QStringList {Finished} : QStringList {});
        // The filter below matches the common beginning of both entries, so comparing whole lists
        // also catches a doubled START or an end logged by a stopped run.
        const QStringList ended = c.finished
            ? QStringList {QStringLiteral("Ažuriranje - START"), QStringLiteral("Ažuriranje - Završeno")}
            : QStringList {QStringLiteral("Ažuriranje - START")};
        EXPECT_EQ(b.gridMessages().filter(QStringLiteral("Ažuriranje - ")), ended);
        EXPECT_EQ(b.logFileText().contains(QStringLiteral(" - Info; Ažuriranje - Završeno\r\n")), c.finished);
        // Only a finished run uses up the offer; after a stopped one the new version is still on
        // offer.
        EXPECT_EQ(b.offer.ImaNovaVerzija, !c.finished);
        EXPECT_FALSE(b.windowState.bStartDelay);
        // Whatever the end: the window is given back, the lock let go.
        EXPECT_TRUE(b.view.exitEnabled);
        EXPECT_FALSE(b.view.busy);
        EXPECT_FALSE(b.view.cursorBusy);
        EXPECT_FALSE(b.controller.runInProgress());
        EXPECT_FALSE(b.runLock.isHeld());
        EXPECT_TRUE(b.messages.errors.isEmpty());
    }
}

// While the stages run the window is busy and the lock is held against
// other instances; a stage that raises ends the run where it stands.
TEST_F(RunControllerCoreTest, WindowAndLockDuringTheRunAndAfterAStageRaises)
{
    RunBench& b = *bench;
    // The defaults are the opposite of what is expected during a run, so the test also fails if
    // the hook is never called.
    struct During {
        bool exitEnabled = true;
        bool busy = false;
        bool cursorBusy = false;
        int stage = 0;
        bool running = false;
        bool otherInstanceGetsTheLock = true;
    } during;
    b.stages.onSystemCheck = [&] {
        // The values are taken inside the stage, since after the click the window is already given
        // back. They must stand in the order of the members of During.
        during = {b.view.exitEnabled, b.view.busy, b.view.cursorBusy, b.view.actionPointer,
            b.controller.runInProgress(), b.otherInstanceLock().tryAcquire()};
    };
    b.stages.onInstall = [] { throw std::runtime_error("Disk je pun."); };

    b.controller.btnStartClick();

    EXPECT_FALSE(during.exitEnabled);
    EXPECT_TRUE(during.busy);
    EXPECT_TRUE(during.cursorBusy);
    // The pointer is already 2 in SystemCheck: stage 1 covers the checks of the start itself, and
    // stage 2 is reported before the first scripted stage is called.
    EXPECT_EQ(during.stage, 2);
    EXPECT_TRUE(during.running);
    EXPECT_FALSE(during.otherInstanceGetsTheLock);

    // The exception does not leave btnStartClick; its text arrives unchanged as a single error
    // box.
    EXPECT_EQ(b.messages.errors, QStringList {QStringLiteral("Disk je pun.")});
    // An exception ends the run like a stopped stage, on the page where it happened and without
    // the closing message, yet the window and the lock are still released.
    EXPECT_EQ(b.view.page, Page::Download);
    EXPECT_TRUE(b.messages.informations.isEmpty());
    EXPECT_TRUE(b.view.exitEnabled);
    EXPECT_FALSE(b.view.busy);
    EXPECT_FALSE(b.view.cursorBusy);
    EXPECT_FALSE(b.controller.runInProgress());
    EXPECT_TRUE(b.otherInstanceLock().tryAcquire()) << "the lock goes with the run";
}

// Starts that come while a run goes on (served events, the page changed
// from inside a stage) run nothing of their own.
TEST_F(RunControllerCoreTest, NoRunInsideAnother)
{
    RunBench& b = *bench;
    // Both ways into a run are tried from inside a stage. If either got through, InstallUpdates
    // would be entered again and show up twice in the calls.
    b.stages.onInstall = [&b] {
        b.controller.btnStartClick();
        b.controller.PageCtrlChange();
    };

    b.controller.btnStartClick();

    EXPECT_EQ(b.stages.calls, (QStringList {QStringLiteral("SystemCheck"), QStringLiteral("InstallUpdates")}));
    // The inner click is turned away before the dialog, so the user is not asked for a choice that
    // could not be carried out.
    EXPECT_EQ(b.view.startDialogShown, 1);
    EXPECT_EQ(b.reports, (QStringList {Stage1, Stage2, Skipped, Stage5}));
    EXPECT_EQ(b.messages.informations.size(), 1);
}

// What the run stopped is started again, each entry on its own.
TEST_F(RunControllerCoreTest, EndOfRunStartsWhatWasStopped)
{
    RunBench& b = *bench;
    b.services.addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);
    b.services.addService(QStringLiteral("svcKvar"), FakeServiceManager::State::Stopped);
    b.services.setStartError(QStringLiteral("svcKvar"), QStringLiteral("Pristup je odbijen."));
    const QString program = QStringLiteral("/opt/knt/Merkantor");
    const QString refused = QStringLiteral("/opt/knt/Kelvara");
    b.opener.refused << refused;
    // Failures and successes are mixed on purpose: a service that cannot start, a refused program
    // and an unknown service stand before or between the entries that work. If one failure ended
    // the loop, "Merkantor" or svcRavlin would stay stopped.
    b.stages.onSystemCheck = [&] {
        b.stages.run->StartProcList << TStartEntry::service(QStringLiteral("svcKvar")) << TStartEntry::program(refused)
                                    << TStartEntry::service(QStringLiteral("nema")) << TStartEntry::program(program)
                                    << TStartEntry::service(QStringLiteral("svcRavlin"));
    };

    b.controller.btnStartClick();

    // The fake opener records refused attempts too, so the list proves that both programs were
    // tried, in list order and minimized.
    EXPECT_EQ(b.opener.opened,
        (QStringList {refused + QStringLiteral(" minimized"), program + QStringLiteral(" minimized")}));
    EXPECT_EQ(b.services.state(QStringLiteral("svcRavlin")), FakeServiceManager::State::Running);
    const QStringList grid = b.gridMessages();
    EXPECT_EQ(grid.filter(QStringLiteral("Pokretanje servisa svcKvar nije uspelo: Pristup je odbijen.")).size(), 1);
    EXPECT_EQ(
        grid.filter(QStringLiteral("Pokretanje programa ") + refused + QStringLiteral(" nije uspelo.")).size(), 1);
    EXPECT_EQ(grid.filter(QStringLiteral("Servis nema nije pokrenut: ne postoji ili je već pokrenut.")).size(), 1);
    EXPECT_EQ(b.messages.informations, QStringList {Finished}) << "the run reaches its end";
}

// Powering off ends the program: nothing is started again, no reset follows.
TEST_F(RunControllerCoreTest, ShutdownClosesWithoutStartingAnything)
{
    // The outcome must not depend on the answer: even when the power-off is refused the window
    // closes and nothing is started.
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "power-off accepted" : "power-off refused");
        RunBench b(*s_dm);
        b.view.shutdown = true;
        b.power.accepts = accepted;
        // Resident mode is on so that a reset could happen at all. It would report stage 1 again,
        // so the report list ending with Stage5 proves that it was left out.
        b.loaded.StayRezident = true;
        b.services.addService(QStringLiteral("svcRavlin"), FakeServiceManager::State::Stopped);
        b.stages.onSystemCheck
            = [&b] { b.stages.run->StartProcList << TStartEntry::service(QStringLiteral("svcRavlin")); };

        b.controller.btnStartClick();

        EXPECT_EQ(b.power.requests, 1);
        EXPECT_EQ(b.view.count(QStringLiteral("closeWindow")), 1);
        EXPECT_EQ(b.services.state(QStringLiteral("svcRavlin")), FakeServiceManager::State::Stopped);
        EXPECT_TRUE(b.messages.informations.isEmpty());
        EXPECT_EQ(b.reports, (QStringList {Stage1, Stage2, Skipped, Stage5})) << "no resident reset";
    }
}

// A new version of this program: the new instance is opened with the lock
// free, the log file closed, and this one is told to end.
TEST_F(RunControllerCoreTest, SelfUpdateHandsTheRunToTheNewInstance)
{
    RunBench& b = *bench;
    // The same path the bench gives the controller as its own program, by which the hook
    // recognises the new instance.
    const QString own = b.programFolder + QStringLiteral("/vazazezaduz");
    // Taken before the run, because the run closes the log. For the same reason the text is
    // decoded by hand below and not through logFileText.
    const QString logPath = b.log.file()->path();
    bool lockFreeForTheNewInstance = false;
    bool logClosed = false;
    bool databaseClosed = false;
    // The order is what counts here, so lock, log and database are looked at in the very moment
    // the new instance is opened. Checked after the click, they could have been released too late
    // without the test noticing.
    b.opener.onOpen = [&](const QString& path) {
        if (path == own) {
            lockFreeForTheNewInstance = b.otherInstanceLock().tryAcquire();
            logClosed = !b.log.isOpen();
            databaseClosed = !b.dm.isConnected();
        }
    };
    // A stage that left the connection open: the new instance must not find it held.
    b.stages.onInstall = [&b] {
        // Set in the run's own copy of the offer, as a stage would do it; the controller reads
        // this flag when the stages are over.
        b.stages.run->offer.NewVazaZezaduz = true;
        b.dm.openConfig();
    };

    b.controller.btnStartClick();

    // The new instance opens with a normal window, unlike the programs started again at the end of
    // a run, which open minimized.
    EXPECT_EQ(b.opener.opened, QStringList {own + QStringLiteral(" normal")});
    EXPECT_TRUE(lockFreeForTheNewInstance);
    EXPECT_TRUE(logClosed);
    EXPECT_TRUE(databaseClosed);
    EXPECT_EQ(b.view.count(QStringLiteral("terminateApplication")), 1);
    QStringDecoder decoder("windows-1250");
    const QString logText = decoder.decode(test::readAll(logPath));
    EXPECT_TRUE(logText.contains(QStringLiteral(" - AppRestart\r\n")));
}

// The run works on a copy of the offer taken when it starts: what changes
// the check's offer meanwhile does not reach it, and what the run decided
// comes back to the offer once it is over.
TEST_F(RunControllerCoreTest, RunWorksOnItsOwnCopyOfTheOfferAndHandsItsDecisionBack)
{
    RunBench& b = *bench;
    b.offer.UpdProgInfoList.front()->URL = QStringLiteral("http://127.0.0.1/Listograf.zip");
    b.offer.NewVazaZezaduz = true;
    // Kept only to compare addresses. It must not be dereferenced after the run, because the clear
    // in the system check destroys the record.
    const TUpdateInfo* checksRecord = b.offer.UpdProgInfoList.front().get();
    // A reading of the check's would change its list.
    b.stages.onSystemCheck = [&b] { b.offer.UpdProgInfoList.clear(); };
    QStringList urlsSeen;
    b.stages.onInstall = [&b, &urlsSeen] {
        for (const auto& record : b.stages.run->offer.UpdProgInfoList) {
            urlsSeen << record->URL;
        }
        // As the installation does when the program's own new version cannot be put in place.
        b.stages.run->offer.NewVazaZezaduz = false;
    };

    b.controller.btnStartClick();

    EXPECT_EQ(urlsSeen, QStringList {QStringLiteral("http://127.0.0.1/Listograf.zip")});
    ASSERT_EQ(b.controller.state().offer.UpdProgInfoList.size(), 1U);
    EXPECT_NE(b.controller.state().offer.UpdProgInfoList.front().get(), checksRecord) << "a record of its own";
    EXPECT_EQ(b.controller.state().offer.aUpdProgInfo, nullptr);
    EXPECT_FALSE(b.offer.NewVazaZezaduz) << "the run's decision";
    EXPECT_FALSE(b.offer.ImaNovaVerzija) << "used up by a run that came to its end";
    EXPECT_EQ(b.view.count(QStringLiteral("terminateApplication")), 0);
    EXPECT_EQ(b.reports, (QStringList {Stage1, Stage2, Skipped, Stage5}));
}

// Resident: after the run the window is made ready for the next check.
TEST_F(RunControllerCoreTest, ResidentResetPreparesTheNextCheck)
{
    RunBench& b = *bench;
    b.loaded.StayRezident = true;
    // This value and those set in the install hook are leftovers the reset has to clear; without
    // them the checks below would pass on untouched defaults.
    b.windowState.StartDelaySecs = 40;
    b.stages.onInstall = [&b] {
        b.stages.run->PokreniUpdater = true;
        // With PokreniUpdater also set, the failed package does not stop the external updaters, so
        // PackageFailed is missing from the reports.
        b.stages.run->packageFailed = true;
        b.stages.run->StartProcList << TStartEntry::program(QStringLiteral("/opt/knt/Merkantor"));
    };

    b.controller.btnStartClick();

    // The second Stage1 comes from the reset, which puts the pointer back to 1 as well.
    EXPECT_EQ(b.reports, (QStringList {Stage1, Stage2, Stage5, Stage1}));
    EXPECT_EQ(b.view.actionPointer, 1);
    EXPECT_FALSE(b.view.countdown.visible);
    EXPECT_FALSE(b.view.startEnabled);
    // The two log pages were shown in this run and had switched the navigation on, so false here
    // is the work of the reset.
    EXPECT_FALSE(b.view.logNavigation);
    for (const char* call : {"hideNoDataLabel", "clearInfoImage", "btnIzlazClick", "ClearUpdateList"}) {
        EXPECT_EQ(b.view.count(QString::fromLatin1(call)), 1) << call;
    }
    const RunState& s = b.controller.state();
    EXPECT_EQ(b.windowState.StartDelaySecs, 0);
    EXPECT_EQ(b.stages.externalResultsForgotten, 1);
    EXPECT_FALSE(s.PokreniUpdater);
    EXPECT_FALSE(s.packageFailed);
    EXPECT_FALSE(b.windowState.fProcessingUpdFile);
    EXPECT_TRUE(s.StartProcList.isEmpty());
    // The list of offered updates is emptied, while the list of local programs is filled again
    // with the one module from the suite's CONFIG database.
    EXPECT_TRUE(b.offer.UpdProgInfoList.empty());
    ASSERT_EQ(b.offer.LocalProgInfoList.size(), 1) << "read again from CONFIG";
    EXPECT_EQ(b.offer.LocalProgInfoList.at(0).FileLocation, s_module);
    EXPECT_EQ(b.messages.informations, QStringList {Finished});
}

// A request to end the program during the run is carried out after it.
TEST_F(RunControllerCoreTest, EndRequestedDuringTheRunClosesAfterIt)
{
    RunBench& b = *bench;
    // Starts at -1 so that a hook that never ran cannot pass for "no close seen", which is 0.
    int closesInside = -1;
    b.stages.onInstall = [&] {
        // During a run the request is only remembered. Closing at once would take the window away
        // while the stage is still working.
        b.controller.endAfterRun();
        closesInside = int(b.view.count(QStringLiteral("closeWindow")));
    };

    b.controller.btnStartClick();

    EXPECT_EQ(closesInside, 0);
    EXPECT_EQ(b.view.count(QStringLiteral("closeWindow")), 1);
    const QStringList grid = b.gridMessages();
    const qsizetype done = grid.indexOf(QStringLiteral("Ažuriranje - Završeno"));
    // indexOf gives -1 for a missing entry. Since done must be at least 0 and ended greater than
    // done, both entries must exist and stand in this order.
    const qsizetype ended = grid.indexOf(
        QStringLiteral("Kraj rada programa zatražen je tokom ažuriranja i izvršen po njegovom završetku."));
    EXPECT_GE(done, 0);
    EXPECT_GT(ended, done);
}

TEST_F(RunControllerCoreTest, StageErrorGoesToTheCurrentPage)
{
    const QString text = QStringLiteral("Greška");
    // The End page has no place for a stage error, so there the call shows nothing on either page.
    const struct {
        Page page;
        bool onStart;
        bool onDownload;
    } cases[] = {{Page::Start, true, false}, {Page::Download, false, true}, {Page::End, false, false}};
    for (const auto& c : cases) {
        RunBench b(*s_dm);
        b.view.page = c.page;
        b.controller.ShowStageError(true, text);
        EXPECT_EQ(b.view.startError.shown, c.onStart);
        EXPECT_EQ(b.view.downloadError.shown, c.onDownload);
        // Hiding is checked on both pages, whichever of them showed the error.
        b.controller.ShowStageError(false, QString());
        EXPECT_FALSE(b.view.startError.shown);
        EXPECT_FALSE(b.view.downloadError.shown);
    }
}

TEST_F(RunControllerCoreTest, ReportStageSendsOnlyTheFiveStages)
{
    RunBench& b = *bench;
    // The loop goes one past the range on both sides, and 0 is no reportable stage either. So -1,
    // 0 and 6 must send no report.
    for (int stage = -1; stage <= 6; ++stage) {
        b.controller.ReportStage(stage);
    }
    EXPECT_EQ(b.reports,
        (QStringList {Stage1, Stage2, QStringLiteral("New version: db update"),
            QStringLiteral("New version: reports update"), Stage5}));
    // The pointer is set on every call, though only five are reported: the eight values -1 to 6
    // give 0, 0, 1, 2, 3, 4, 5, 0. A number outside 1 to 5 thus clears the pointer.
    EXPECT_EQ(b.view.calls.filter(QStringLiteral("setActionPointer")),
        (QStringList {QStringLiteral("setActionPointer 0"), QStringLiteral("setActionPointer 0"),
            QStringLiteral("setActionPointer 1"), QStringLiteral("setActionPointer 2"),
            QStringLiteral("setActionPointer 3"), QStringLiteral("setActionPointer 4"),
            QStringLiteral("setActionPointer 5"), QStringLiteral("setActionPointer 0")}));
}

} // namespace
} // namespace vz
