#include "TestRunPlatform.h"
#include "app/Application.h"
#include "app/RunLogGrid.h"
#include "app/TfrmVazaZezaduz.h"
#include "app/TrayIcon.h"
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/gui/MainWindowControls.h"
#include "common/gui/Screenshot.h"
#include "config/DM.h"
#include "discovery/connectivity/CheckInterval.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/QSettingsStore.h"
#include "platform/TerminationRequest.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <memory>

namespace vz {
namespace {

using test::FakeClock;
using test::RecordingMessageBoxes;

// The real window on a fresh CONFIG database, started with a chosen command
// line from a program folder of its own.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        programFolder = folder.filePath(QStringLiteral("Programi/Vazazezaduz"));
        QDir().mkpath(programFolder);
        db = std::make_unique<test::TestDatabase>();
        db->exec(QStringLiteral(
            "INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', '127.0.0.1/update/update.txt')"));
        dm = std::make_unique<TDM1>(db->settings());
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        install.server = db->settings().server;
        install.database = db->settings().database;
        install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
    }

    TfrmVazaZezaduz& start(const QStringList& arguments)
    {
        const ProgramInfo program
            = ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), arguments);
        window = std::make_unique<TfrmVazaZezaduz>(
            MainWindowServices {*dm, clock, messages, *settings, install, test::serbianRegionalSettings(), program,
                SystemTray::Detect, platform.make(folder.filePath(QStringLiteral("autostart")))});
        started = window->FormCreate();
        return *window;
    }

    QString logFolder() const { return programFolder + QStringLiteral("/Log/"); }
    QString logPath() const { return logFolder() + QStringLiteral("07.03.2013_14.05.09.log"); }

    // No "-" in the path: with no switches the whole quoted path is parsed as
    // switch text, so a random "-m..." or "-d..." in it would act as one.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vzapp_XXXXXX")};
    QString programFolder;
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RecordingMessageBoxes messages;
    test::TestRunPlatform platform;
    std::unique_ptr<TfrmVazaZezaduz> window;
    bool started = false;
};

TEST_F(StartupTest, VisibleStartWritesTheStartupLineFirst)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_FALSE(w.startsHidden());
    EXPECT_FALSE(w.trayIcon().isVisible());
    EXPECT_EQ(w.state().CheckType, 0);
    EXPECT_EQ(w.state().SleepTimeout, -1);
    EXPECT_EQ(w.state().UpdFileLocation, QStringLiteral("127.0.0.1/update/update.txt"));
    EXPECT_EQ(w.state().PingList, QStringList {QStringLiteral("127.0.0.1")});
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisible());

    const QByteArray expected
        = "7.3.2013 14:05:09 - Startup params: \"" + QFile::encodeName(programFolder) + "/vazazezaduz\"\r\n";
    EXPECT_EQ(test::readAll(logPath()), expected);
}

TEST_F(StartupTest, ResidentStartWithCountdownShowsTheWindowAfterTheLastTick)
{
    TfrmVazaZezaduz& w = start({QStringLiteral("-m"), QStringLiteral("-d"), QStringLiteral("3")});
    ASSERT_TRUE(started);
    EXPECT_TRUE(w.startsHidden());
    EXPECT_TRUE(w.state().StayRezident);
    EXPECT_TRUE(w.trayIcon().isVisible());
    EXPECT_TRUE(controlsOf(w).sleepTimer->isActive());
    EXPECT_EQ(controlsOf(w).sleepTimer->interval(), 60000);
    EXPECT_TRUE(test::readAll(logPath()).endsWith("/vazazezaduz\" -m -d 3\r\n"));

    w.sleepTimerTimer();
    w.sleepTimerTimer();
    EXPECT_FALSE(w.isVisible());
    w.sleepTimerTimer();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.trayIcon().isVisible());
    EXPECT_FALSE(controlsOf(w).sleepTimer->isActive());
}

TEST_F(StartupTest, ResidentChecksEveryThreeSecondsUnlessTheEnvironmentShortensIt)
{
    struct Unset {
        ~Unset() { qunsetenv(CheckIntervalVariable); }
    } unset;
    const struct {
        const char* setting;
        int expected;
    } cases[] = {{nullptr, 3000}, {"200", 200}, {"60000", 3000}};
    for (const auto& c : cases) {
        if (c.setting != nullptr) {
            qputenv(CheckIntervalVariable, c.setting);
        } else {
            qunsetenv(CheckIntervalVariable);
        }
        window.reset();
        TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
        ASSERT_TRUE(started);
        EXPECT_EQ(controlsOf(w).checkNetTimer->interval(), c.expected) << (c.setting ? c.setting : "unset");
    }
}

TEST_F(StartupTest, DashesInTheProgramPathAreNotSwitches)
{
    programFolder += QStringLiteral("/Kasa-m2-d5");
    QDir().mkpath(programFolder);
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(w.state().StayRezident);
    EXPECT_EQ(w.state().SleepTimeout, -1);
    EXPECT_FALSE(w.startsHidden());
}

TEST_F(StartupTest, CountdownOfZeroNeverShowsTheWindow)
{
    TfrmVazaZezaduz& w = start({QStringLiteral("-D"), QStringLiteral("0")});
    ASSERT_TRUE(started);
    EXPECT_TRUE(w.startsHidden());
    EXPECT_FALSE(w.state().StayRezident);
    for (int i = 0; i < 5; ++i) {
        w.sleepTimerTimer();
    }
    EXPECT_EQ(w.state().SleepTimeout, -5);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.trayIcon().isVisible());
}

TEST_F(StartupTest, BadNumberEndsStartUpWithoutALogFile)
{
    start({QStringLiteral("-m"), QStringLiteral("-C"), QStringLiteral("x1")});
    EXPECT_FALSE(started);
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("-C"))) << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("x1")));
    EXPECT_FALSE(QFileInfo::exists(logFolder()));
}

TEST_F(StartupTest, FailedParameterLoadShowsBothMessagesAndWritesNoLog)
{
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (99, :f, '', 1)"),
        {{QStringLiteral("f"), folder.path()}});
    start({});
    EXPECT_FALSE(started);
    ASSERT_EQ(messages.errors.size(), 2);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Nije postavljena verzija za CONFIG bazu!")));
    EXPECT_EQ(messages.errors[1],
        QStringLiteral("Učitavanje parametara programa nije uspelo! Program ne može nastavi sa radom."));
    EXPECT_FALSE(QFileInfo::exists(logFolder()));
}

TEST_F(StartupTest, LogFolderThatCannotBeCreatedEndsStartUp)
{
    test::writeFile(programFolder + QStringLiteral("/Log"), "a file where the folder should be");
    start({});
    EXPECT_FALSE(started);
    ASSERT_FALSE(messages.errors.isEmpty());
    EXPECT_EQ(messages.errors[0], QStringLiteral("Nije uspelo kreiranje log direktorijuma."));
}

TEST_F(StartupTest, SecondInstanceInTheSameSecondCannotCreateItsLog)
{
    start({});
    ASSERT_TRUE(started);
    const QByteArray firstContent = test::readAll(logPath());

    RecordingMessageBoxes secondMessages;
    TfrmVazaZezaduz second(MainWindowServices {*dm, clock, secondMessages, *settings, install,
        test::serbianRegionalSettings(), ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), {}),
        SystemTray::Detect, platform.make(folder.filePath(QStringLiteral("autostart")))});
    EXPECT_FALSE(second.FormCreate());
    ASSERT_EQ(secondMessages.errors.size(), 1);
    EXPECT_EQ(secondMessages.errors[0], QStringLiteral("Greška prilikom kreiranja log fajla: ") + logPath());
    EXPECT_EQ(test::readAll(logPath()), firstContent);
}

TEST_F(StartupTest, ShiftF1ShowsTheSettingsButton)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisible());
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(controlsOf(w).btnPodesavanja->isVisible());

    // A look at the window as the user sees it.
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-startup-window")));
}

TEST_F(StartupTest, ClosingReleasesTheStateAndTheLogFile)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started);
    ASSERT_FALSE(w.state().PingList.isEmpty());
    w.runLog()->AddLogEntry(QStringLiteral("pre zatvaranja"), TLogKind::lkInfo);
    bool closedSignal = false;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closedSignal] { closedSignal = true; });
    w.close();
    EXPECT_TRUE(closedSignal);
    EXPECT_TRUE(w.state().PingList.isEmpty());
    EXPECT_TRUE(w.state().LocalProgInfoList.isEmpty());
    EXPECT_FALSE(w.runLog()->isOpen());
    // The file is released: another program start in the same second may now create it.
    RunLogFile::OpenResult again = RunLogFile::open(programFolder, clock.now());
    EXPECT_NE(again.file, nullptr);
}

TEST_F(StartupTest, ExitButtonEndsTheProgramOrGoesBackToTheTray)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started);
    w.show();
    bool closedSignal = false;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closedSignal] { closedSignal = true; });
    controlsOf(w).btnIzlaz->click();
    EXPECT_TRUE(closedSignal) << "not resident: the program ends";

    RecordingMessageBoxes residentMessages;
    clock.advanceSeconds(1);
    TfrmVazaZezaduz resident(
        MainWindowServices {*dm, clock, residentMessages, *settings, install, test::serbianRegionalSettings(),
            ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), {QStringLiteral("-m")}),
            SystemTray::Detect, platform.make(folder.filePath(QStringLiteral("autostart")))});
    ASSERT_TRUE(resident.FormCreate());
    bool residentClosed = false;
    QObject::connect(&resident, &TfrmVazaZezaduz::closed, [&residentClosed] { residentClosed = true; });
    resident.show();
    resident.trayIcon().setVisible(false);
    controlsOf(resident).PageCtrl->setCurrentIndex(2);
    resident.runLog()->AddLogEntry(QStringLiteral("jedan"), TLogKind::lkOk);
    resident.runLog()->AddLogEntry(QStringLiteral("dva"), TLogKind::lkError);
    controlsOf(resident).btnIzlaz->click();
    EXPECT_FALSE(residentClosed);
    // Hidden, or minimised where the desktop has no tray (as under the offscreen platform).
    EXPECT_TRUE(resident.isHiddenInTray());
    EXPECT_TRUE(resident.trayIcon().isVisible());
    EXPECT_EQ(controlsOf(resident).PageCtrl->currentIndex(), 0);
    EXPECT_EQ(resident.runLog()->model().rowCount(), 1) << "one empty row below the header";
}

// A run that waits on a message box (the end-of-run notice, an error) must not
// hold off a termination signal for ever: the box goes as if dismissed, so do
// boxes shown after it, and the window closes once control is back.
TEST_F(StartupTest, TerminationSignalDismissesTheDialogsARunWaitsOn)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started);
    TerminationRequest termination;
    connectProgramEnd(*QCoreApplication::instance(), termination, w);
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    w.show();
    int closedCount = 0;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closedCount] { ++closedCount; });

    // Fails the test instead of hanging it: whatever is still open is closed.
    bool stuck = false;
    QTimer watchdog;
    watchdog.setInterval(15000);
    QObject::connect(&watchdog, &QTimer::timeout, [&stuck] {
        stuck = true;
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
    watchdog.start();
    QTimer::singleShot(200, [] { ::raise(SIGTERM); });
    QMessageBox::information(&w, QStringLiteral("Informacija"), QStringLiteral("Ažuriranje je završeno."));
    EXPECT_FALSE(stuck) << "the box waited for a click";
    // Shown after the signal, as the run's next notice would be.
    QMessageBox::critical(&w, QStringLiteral("Greška"), QStringLiteral("Još jedna poruka."));
    EXPECT_FALSE(stuck) << "a later box waited for a click";
    watchdog.stop();

    EXPECT_TRUE(QTest::qWaitFor([&closedCount] { return closedCount > 0; }, 5000));
    EXPECT_FALSE(w.isVisible());
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
}

TEST(TerminationRequestTest, SignalsBecomeACloseRequestOnTheMainThread)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationRequest termination;
        int requests = 0;
        QObject::connect(&termination, &TerminationRequest::requested, [&requests] { ++requests; });
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_TRUE(QTest::qWaitFor([&requests] { return requests > 0; }, 2000)) << signal;
        EXPECT_EQ(requests, 1);
    }
}

} // namespace
} // namespace vz
