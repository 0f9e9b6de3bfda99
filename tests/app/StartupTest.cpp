/*
 * Tests the program from its command line to its end, with a real main window on a test database
 * and fakes for the clock, message boxes, tray icon and pinging. The fixture prepares a program
 * folder, and a test then either runs the whole start-up at once with start(), or calls make() and
 * drives the two halves around the first paint itself. Results are read from the window's settings
 * and controls, the recorded messages and the log file, whose name follows from the fake clock.
 * Further tests run the built program as a process, inspect its linked libraries, and raise real
 * termination signals.
 */
#include "TestRunPlatform.h"
#include "app/Application.h"
#include "app/RunLogGrid.h"
#include "app/TfrmVazaZezaduz.h"
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/gui/MainWindowControls.h"
#include "common/gui/Screenshot.h"
#include "config/DM.h"
#include "connectivity/FakePinger.h"
#include "discovery/connectivity/CheckInterval.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/QSettingsStore.h"
#include "platform/TerminationRequest.h"
#include "platform/fileinfo/FileInfo.h"
#include "support/Win1250.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <memory>
#include <optional>

namespace vz {
namespace {

using test::FakeClock;
using test::RecordingMessageBoxes;

// The real window on a fresh CONFIG database, started with a chosen command
// line from a program folder of its own.
class StartupTest : public ::testing::Test {
protected:
    // Builds what the window's services need but not the window, so a test can still change the
    // database, the folder or the environment before start() or make().
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        programFolder = folder.filePath(QStringLiteral("Programi/Vazazezaduz"));
        QDir().mkpath(programFolder);
        db = std::make_unique<test::TestDatabase>();
        // The start-up tests expect this value back as UpdFileLocation once the parameters have
        // been loaded.
        db->exec(QStringLiteral(
            "INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', '127.0.0.1/update/update.txt')"));
        dm = std::make_unique<TDM1>(db->settings());
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        install.server = db->settings().server;
        install.database = db->settings().database;
        install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
    }

    // The window only, before its start-up sequence.
    TfrmVazaZezaduz& make(const QStringList& arguments)
    {
        const ProgramInfo program
            = ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), arguments);
        auto icon = std::make_unique<test::FakeTrayIcon>(test::FakeTrayIcon::Desktop::WithoutTray);
        // The raw pointer is taken before the icon moves into the window, which owns it from then
        // on; it is valid only as long as that window lives.
        tray = icon.get();
        window = std::make_unique<TfrmVazaZezaduz>(
            MainWindowServices {*dm, clock, messages, *settings, install, test::serbianRegionalSettings(), program,
                platform.make(folder.filePath(QStringLiteral("autostart")))},
            std::move(icon));
        return *window;
    }

    // Runs the start-up sequence in one go, without showing the window from here. The result goes
    // into started instead of being asserted, because several tests expect the start to fail.
    TfrmVazaZezaduz& start(const QStringList& arguments)
    {
        make(arguments);
        started = window->FormCreate();
        return *window;
    }

    QString logFolder() const { return programFolder + QStringLiteral("/Log/"); }
    // The name is the fake clock's start time, 7 March 2013 14:05:09, with dots in place of
    // colons. A test that advances the clock gets another name.
    QString logPath() const { return logFolder() + QStringLiteral("07.03.2013_14.05.09.log"); }

    // No "-" in the path: with no switches the whole quoted path is parsed as
    // switch text, so a random "-m..." or "-d..." in it would act as one.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vzapp_XXXXXX")};
    QString programFolder;
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    // Time stands still unless a test advances it, so two starts in one test fall in the same
    // second and want the same log file.
    FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RecordingMessageBoxes messages;
    test::TestRunPlatform platform;
    // Declared after the database, settings, clock, messages and platform, so it is destroyed
    // before them and its services outlive it.
    std::unique_ptr<TfrmVazaZezaduz> window;
    test::FakeTrayIcon* tray = nullptr; // the window's
    bool started = false;
};

// libcurl, libarchive and the Firebird client each bring a tree of libraries
// whose loading would come before main, and so before the window; the
// program loads them at their first use.
// The self-update and its "never an older file of its own" rule read the
// program's version from its file; --version and --help need no display.
TEST(ProgramVersion, TheProgramFileCarriesTheProjectVersionAndSaysIt)
{
    // The project version must have exactly three parts, since the words below are built from
    // parts 0, 1 and 2.
    const QStringList parts = QStringLiteral(VZ_PROJECT_VERSION).split(QLatin1Char('.'));
    ASSERT_EQ(parts.size(), 3);
    // Two 16-bit numbers are packed into each word, with a zero as the fourth number: version
    // 2.3.4 gives 0x00020003 and 0x00040000.
    const FileVersionWords expected {(parts[0].toUInt() << 16) | parts[1].toUInt(), parts[2].toUInt() << 16};
    EXPECT_EQ(readFileVersion(QStringLiteral(VZ_PROGRAM)), expected);
    const struct {
        const char* argument;
        const char* begins;
    } cases[] = {
        {"--version", "vazazezaduz " VZ_PROJECT_VERSION "\n"},
        {"--help", "Upotreba: vazazezaduz [-m]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        QProcess program;
        // Without these three variables the child cannot find a display or be told to use an
        // offscreen platform, so it succeeds only if it answers before it needs a screen.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VZ_PROGRAM), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        // The error output is added to the failure text because a missing display or library would
        // be reported there.
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        // Comparing only the beginning leaves the rest of the help text free to change; the
        // version case includes the line end, so nothing may follow the number on its line.
        EXPECT_TRUE(QString::fromUtf8(program.readAllStandardOutput()).startsWith(QString::fromUtf8(c.begins)));
    }
}

TEST(ProgramLibraries, TheHttpArchiveAndDatabaseLibrariesDoNotLoadWithTheProgram)
{
    QProcess readelf;
    // readelf lists the libraries the dynamic loader must load before main. It reads the file
    // without running it, so a library opened later at run time does not appear.
    readelf.start(
        QStringLiteral("readelf"), {QStringLiteral("--dynamic"), QStringLiteral("--wide"), QStringLiteral(VZ_PROGRAM)});
    ASSERT_TRUE(readelf.waitForFinished(30000)) << readelf.errorString().toStdString();
    ASSERT_EQ(readelf.exitCode(), 0) << readelf.readAllStandardError().toStdString();
    QStringList needed;
    // Captures the name between the brackets of a NEEDED line, such as libQt6Widgets.so.6; other
    // dynamic entries do not match.
    static const QRegularExpression entry(QStringLiteral("\\(NEEDED\\).*\\[(.+)\\]"));
    for (const QString& line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch()) {
            needed << match.captured(1);
        }
    }
    // Guards the checks below: if the output were not understood, the list would be empty and they
    // would pass without testing anything.
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets.so.6"))) << needed.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : std::as_const(needed)) {
        for (const char* lazy : {"libcurl", "libarchive", "libfbclient"}) {
            // Matching by prefix covers whatever version suffix the library name carries.
            EXPECT_FALSE(name.startsWith(QLatin1String(lazy))) << name.toStdString();
        }
    }
}

TEST_F(StartupTest, VisibleStartWritesTheStartupLineFirst)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_FALSE(w.startsHidden());
    EXPECT_FALSE(tray->isVisible());
    // With no switches the check type is 0 and the timeout is -1, which is distinct from the 0
    // that a countdown of zero gives.
    EXPECT_EQ(w.settings().CheckType, 0);
    EXPECT_EQ(w.settings().SleepTimeout, -1);
    EXPECT_EQ(w.settings().UpdFileLocation, QStringLiteral("127.0.0.1/update/update.txt"));
    EXPECT_EQ(w.settings().PingList, QStringList {QStringLiteral("127.0.0.1")});
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisible());

    // The log line writes day and month without leading zeros, unlike the file name. Comparing the
    // whole file also shows that nothing else was written during the start.
    const QByteArray expected
        = "7.3.2013 14:05:09 - Startup params: \"" + QFile::encodeName(programFolder) + "/vazazezaduz\"\r\n";
    EXPECT_EQ(test::readAll(logPath()), expected);
}

// The program's own order: the window is shown and painted first, and the
// database work follows from the event loop; the window then looks and acts
// as after the whole sequence at once, and takes no input before.
TEST_F(StartupTest, DatabaseWorkFollowsTheFirstPaintWithTheSameResult)
{
    TfrmVazaZezaduz& w = make({});
    // First half of the start-up: it must leave the window ready to show but the log closed and
    // the parameters unloaded, which the next checks confirm.
    ASSERT_TRUE(w.formCreateBeforeShow());
    EXPECT_FALSE(w.created());
    EXPECT_FALSE(w.runLog()->isOpen()) << "nothing of the database work before the show";
    EXPECT_TRUE(w.settings().UpdFileLocation.isEmpty());
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    EXPECT_EQ(controlsOf(w).indInternetStatus->text(), QStringLiteral("Ne radi"));

    int paints = 0;
    struct PaintFilter : QObject {
        int& count;
        explicit PaintFilter(int& c)
            : count(c)
        {
        }
        // Returning false lets the event go on to the window, so counting does not disturb the
        // painting.
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } paintFilter(paints);
    w.installEventFilter(&paintFilter);
    // Empty until the second half has run, so "not run yet" can be told apart from "ran and
    // failed".
    std::optional<bool> finished;
    int paintsBeforeDatabaseWork = 0;
    w.showAtLoopStart();
    // The paint count is copied before the second half starts, because paints that come during or
    // after the database work would otherwise hide a wrong order.
    w.afterFirstPaint([&] {
        paintsBeforeDatabaseWork = paints;
        finished = w.formCreateAfterShow();
    });
    // Shift+F1 would show the settings button; before the parameters are loaded it goes nowhere.
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    // Both calls above must only have queued their work; a value here would mean the second half
    // ran inside afterFirstPaint().
    EXPECT_FALSE(finished.has_value()) << "the event loop has not run yet";
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 20000));
    ASSERT_TRUE(*finished) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(paintsBeforeDatabaseWork, 1) << "the window was painted before the database work";
    EXPECT_TRUE(w.created());
    EXPECT_TRUE(messages.errors.isEmpty());

    EXPECT_TRUE(w.runLog()->isOpen());
    EXPECT_EQ(w.settings().UpdFileLocation, QStringLiteral("127.0.0.1/update/update.txt"));
    EXPECT_EQ(w.settings().PingList, QStringList {QStringLiteral("127.0.0.1")});
    EXPECT_EQ(controlsOf(w).PageCtrl->currentWidget(), controlsOf(w).tabStart);
    EXPECT_FALSE(controlsOf(w).btnStart->isEnabled());
    EXPECT_FALSE(tray->isVisible());
    const QByteArray expected
        = "7.3.2013 14:05:09 - Startup params: \"" + QFile::encodeName(programFolder) + "/vazazezaduz\"\r\n";
    EXPECT_EQ(test::readAll(logPath()), expected);

    // The same key press that was ignored before the load now has to work, which shows that the
    // earlier one was held back by the start-up state and not lost for another reason.
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(controlsOf(w).btnPodesavanja->isVisible()) << "input reaches the window once the work is done";
}

// A resident start shows nothing: the database work runs as soon as the loop does.
TEST_F(StartupTest, HiddenStartRunsTheDatabaseWorkWithoutAPaint)
{
    TfrmVazaZezaduz& w = make({QStringLiteral("-m")});
    ASSERT_TRUE(w.formCreateBeforeShow());
    ASSERT_TRUE(w.startsHidden());
    // Called in the same order as in a visible start, although no paint will come here to set off
    // the second half.
    w.showAtLoopStart();
    std::optional<bool> finished;
    w.afterFirstPaint([&] { finished = w.formCreateAfterShow(); });
    EXPECT_FALSE(finished.has_value()) << "from the event loop, not at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 20000));
    EXPECT_TRUE(*finished);
    EXPECT_TRUE(w.created());
    EXPECT_TRUE(tray->isVisible());
    // Either state will do, as a desktop without a tray may get a minimised window instead of a
    // hidden one.
    EXPECT_TRUE(w.isHidden() || w.isMinimized());
}

// Told to end right after the show (a termination signal): the database work never starts.
TEST_F(StartupTest, WindowClosedBeforeItsFirstPaintDoesNoDatabaseWork)
{
    // Both kinds of start are tried, since the visible one waits for a paint and the resident one
    // for the event loop alone.
    for (const QStringList& arguments : {QStringList {}, QStringList {QStringLiteral("-m")}}) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        TfrmVazaZezaduz& w = make(arguments);
        ASSERT_TRUE(w.formCreateBeforeShow());
        w.showAtLoopStart();
        bool ran = false;
        w.afterFirstPaint([&ran] { ran = true; });
        w.close();
        // Gives queued work several chances to run, through the event loop and through posted
        // events, so that a callback still pending after close() would show itself.
        QTest::qWait(0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_FALSE(ran);
        EXPECT_FALSE(w.created());
        EXPECT_FALSE(w.runLog()->isOpen());
        // make() builds the new window before it replaces the old one, so without this two windows
        // would exist together in the second round.
        window.reset();
    }
}

TEST_F(StartupTest, ResidentStartWithCountdownShowsTheWindowAfterTheLastTick)
{
    // -m makes the program resident and -d 3 asks for three ticks of the one-minute timer before
    // the window appears.
    TfrmVazaZezaduz& w = start({QStringLiteral("-m"), QStringLiteral("-d"), QStringLiteral("3")});
    ASSERT_TRUE(started);
    EXPECT_TRUE(w.startsHidden());
    EXPECT_TRUE(w.settings().StayRezident);
    EXPECT_TRUE(tray->isVisible());
    EXPECT_TRUE(controlsOf(w).sleepTimer->isActive());
    EXPECT_EQ(controlsOf(w).sleepTimer->interval(), 60000);
    EXPECT_TRUE(test::readAll(logPath()).endsWith("/vazazezaduz\" -m -d 3\r\n"));

    // The timer's handler is called directly, so three minutes pass at once: the count of 3 is
    // used up by the third call, and the window must stay hidden after the second.
    w.sleepTimerTimer();
    w.sleepTimerTimer();
    EXPECT_FALSE(w.isVisible());
    w.sleepTimerTimer();
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(tray->isVisible());
    EXPECT_FALSE(controlsOf(w).sleepTimer->isActive());
}

TEST_F(StartupTest, ResidentChecksEveryThreeSecondsUnlessTheEnvironmentShortensIt)
{
    // Restores the environment from a destructor, so a failed ASSERT that returns early cannot
    // leave the variable set for later tests.
    struct Unset {
        ~Unset() { qunsetenv(CheckIntervalVariable); }
    } unset;
    const struct {
        const char* setting;
        // A missing value gives the default of 3000 ms and 200 shortens it, while 60000 is longer
        // than the default and is not taken.
        int expected;
    } cases[] = {{nullptr, 3000}, {"200", 200}, {"60000", 3000}};
    for (const auto& c : cases) {
        if (c.setting != nullptr) {
            qputenv(CheckIntervalVariable, c.setting);
        } else {
            qunsetenv(CheckIntervalVariable);
        }
        // The old window must go first: the clock has not moved, so the next start wants the same
        // log file and could not create it while the first window holds it.
        window.reset();
        TfrmVazaZezaduz& w = start({QStringLiteral("-m")});
        ASSERT_TRUE(started);
        EXPECT_EQ(controlsOf(w).checkNetTimer->interval(), c.expected) << (c.setting ? c.setting : "unset");
    }
}

TEST_F(StartupTest, DashesInTheProgramPathAreNotSwitches)
{
    // The folder name holds -m2 and -d5, which would make the program resident with a countdown of
    // 5 if the path were read as switches.
    programFolder += QStringLiteral("/Kasa-m2-d5");
    QDir().mkpath(programFolder);
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started) << messages.errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(w.settings().StayRezident);
    EXPECT_EQ(w.settings().SleepTimeout, -1);
    EXPECT_FALSE(w.startsHidden());
}

TEST_F(StartupTest, CountdownOfZeroNeverShowsTheWindow)
{
    // The capital letter checks that the switch is accepted in either case.
    TfrmVazaZezaduz& w = start({QStringLiteral("-D"), QStringLiteral("0")});
    ASSERT_TRUE(started);
    EXPECT_TRUE(w.startsHidden());
    EXPECT_FALSE(w.settings().StayRezident);
    // Five ticks on a count of zero show that it does not run below zero and bring the window up
    // after all.
    for (int i = 0; i < 5; ++i) {
        w.sleepTimerTimer();
    }
    EXPECT_EQ(w.settings().SleepTimeout, 0) << "the setting as given; the countdown is the window's own";
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(tray->isVisible());
}

TEST_F(StartupTest, BadNumberEndsStartUpWithoutALogFile)
{
    // -C wants a number and x1 is not one. The valid -m before it must not save the start.
    start({QStringLiteral("-m"), QStringLiteral("-C"), QStringLiteral("x1")});
    EXPECT_FALSE(started);
    // Exactly one message is expected, naming both the switch and the bad text so that the user
    // can find the mistake.
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("-C"))) << messages.errors[0].toStdString();
    EXPECT_TRUE(messages.errors[0].contains(QStringLiteral("x1")));
    // Even the folder must be missing, which shows that the switches are judged before any log is
    // prepared.
    EXPECT_FALSE(QFileInfo::exists(logFolder()));
}

TEST_F(StartupTest, FailedParameterLoadShowsBothMessagesAndWritesNoLog)
{
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (99, :f, '', 1)"),
        {{QStringLiteral("f"), folder.path()}});
    start({});
    EXPECT_FALSE(started);
    // The order matters: the particular cause comes first, then the general notice that the
    // program cannot go on.
    ASSERT_EQ(messages.errors.size(), 2);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Nije postavljena verzija za CONFIG bazu!")));
    EXPECT_EQ(messages.errors[1],
        QStringLiteral("Učitavanje parametara programa nije uspelo! Program ne može nastavi sa radom."));
    EXPECT_FALSE(QFileInfo::exists(logFolder()));
}

TEST_F(StartupTest, LogFolderThatCannotBeCreatedEndsStartUp)
{
    // A plain file already has the name Log, so a folder of that name cannot be made, whatever
    // rights the user has.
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
    // Kept to show later that the failed second start neither emptied the first log nor added to
    // it.
    const QByteArray firstContent = test::readAll(logPath());

    RecordingMessageBoxes secondMessages;
    // Shares the clock and the program folder with the first window and so arrives at the same log
    // path. Its own message recorder keeps its error apart from the first window's.
    TfrmVazaZezaduz second(
        MainWindowServices {*dm, clock, secondMessages, *settings, install, test::serbianRegionalSettings(),
            ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), {}),
            platform.make(folder.filePath(QStringLiteral("autostart")))},
        std::make_unique<test::FakeTrayIcon>(test::FakeTrayIcon::Desktop::WithoutTray));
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
    // isVisible() is false for a child of a window that is not shown, so the window must be on
    // screen for the button checks to mean anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    // F1 without Shift must do nothing to the button, so the next press proves that the
    // combination counts and not the key alone.
    QTest::keyClick(&w, Qt::Key_F1);
    EXPECT_FALSE(controlsOf(w).btnPodesavanja->isVisible());
    QTest::keyClick(&w, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_TRUE(controlsOf(w).btnPodesavanja->isVisible());

    // A look at the window as the user sees it.
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-startup-window")));
}

// A ping attempt that hangs: the connectivity tick leaves the window's thread
// free (its timers tick, it paints), and at the wait limit the tick goes on
// as the wait did: with the Internet up from before, the update check starts
// and the run log says "Internet konekcija aktivna".
TEST_F(StartupTest, WindowGoesOnWhileAPingAttemptHangsAndTheTickEndsAtTheLimit)
{
    test::FakeEchoService echo;
    echo.setHost(QStringLiteral("127.0.0.1"), test::FakeHost(true, QStringLiteral("127.0.0.1"), QString(), true));
    // The fake must be in place before start(), because make() builds the window's platform
    // services from this object.
    platform.pingers = echo.factory();
    // Lets the hung ping go however the test ends, failed ASSERTs included. This happens when the
    // test body is left, before the fixture destroys the window.
    struct Release {
        test::FakeEchoService& echo;
        ~Release() { echo.release(); }
    } releaseAtTheEnd {echo};
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(QTest::qWaitFor([&echo] { return !echo.pingedHosts().isEmpty(); })) << "the first attempt hangs";
    QTimer* checkNetTimer = controlsOf(w).checkNetTimer;
    // The update check belonging to the start is finished first, so that its log lines fall into
    // the count taken below.
    test::finishCheck(w.updateCheck());
    const auto activeLines = [&w] {
        int lines = 0;
        for (const RunLogEntry& entry : w.runLog()->model().entries()) {
            lines += entry.message == QStringLiteral("Internet konekcija aktivna") ? 1 : 0;
        }
        return lines;
    };
    // Lines are counted as a difference from this value, so what the start itself logged does not
    // matter.
    const int activeBefore = activeLines();
    w.connectivity().InternetRadi = true; // what an earlier attempt found

    QElapsedTimer waited;
    waited.start();
    // Returns while the tick is still waiting for the hung attempt; the rest of the test runs in
    // the event loop during that wait. The clock for the limit was started just before it.
    w.checkNetTimerTimer();
    int ticks = 0;
    int paints = 0;
    QTimer other;
    other.setInterval(20);
    // Stands for the window's other timers. Asking for an update at each tick gives the window
    // something to paint, as an unchanged window might not repaint at all.
    QObject::connect(&other, &QTimer::timeout, &w, [&] {
        ++ticks;
        w.update();
    });
    struct PaintCounter : QObject {
        int& paints;
        explicit PaintCounter(int& count)
            : paints(count)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter {paints};
    w.installEventFilter(&counter);
    other.start();
    ASSERT_TRUE(QTest::qWaitFor([&ticks] { return ticks >= 5; }, 10000));
    // The check timer is stopped while a tick waits and runs again when the tick ends, so its
    // state tells the two phases apart here and in the wait below.
    EXPECT_FALSE(checkNetTimer->isActive()) << "the timers ticked while the tick still waited";
    EXPECT_EQ(activeLines(), activeBefore) << "no check before the limit";
    EXPECT_GT(paints, 0) << "the window painted meanwhile";
    EXPECT_TRUE(test::saveScreenshot(w, QStringLiteral("vz-connectivity-tick-waiting")));

    ASSERT_TRUE(QTest::qWaitFor([checkNetTimer] { return checkNetTimer->isActive(); }, 20000));
    // The 100 ms allow for timers that fire slightly early. A tick that ended well before the
    // limit would mean the wait was cut short.
    EXPECT_GE(waited.elapsed(), ConnectivityMonitor::DefaultWaitLimitMs - 100) << "ended by the limit";
    test::finishCheck(w.updateCheck());
    // Exactly one more line: the tick went on to its update check once, using the earlier finding
    // that the Internet was up.
    EXPECT_EQ(activeLines(), activeBefore + 1);
    EXPECT_EQ(echo.created(), 1) << "no second attempt beside the hung one";
    w.removeEventFilter(&counter);
}

TEST_F(StartupTest, ClosingReleasesTheStateAndTheLogFile)
{
    TfrmVazaZezaduz& w = start({});
    ASSERT_TRUE(started);
    ASSERT_FALSE(w.settings().PingList.isEmpty());
    // Pinging is the default method: the first attempt runs on the ping worker.
    ASSERT_TRUE(QTest::qWaitFor([this] {
        // The ping worker adds its thread number from its own thread, so the list is read under
        // the mutex.
        const std::lock_guard lock(platform.pingThreads->mutex);
        return !platform.pingThreads->ids.empty();
    }));
    // A lambda called on the spot, so the lock is held only while the number is copied.
    const long pingWorker = [this] {
        const std::lock_guard lock(platform.pingThreads->mutex);
        return platform.pingThreads->ids.front();
    }();
    // Linux keeps one entry here for each running thread of the process and removes it when the
    // thread ends.
    const QString pingThreadEntry = QStringLiteral("/proc/self/task/%1").arg(pingWorker);
    // Shows that the path is right while the worker lives; otherwise its absence after closing
    // would prove nothing.
    EXPECT_TRUE(QFileInfo::exists(pingThreadEntry));
    w.runLog()->AddLogEntry(QStringLiteral("pre zatvaranja"), TLogKind::lkInfo);
    bool closedSignal = false;
    QObject::connect(&w, &TfrmVazaZezaduz::closed, [&closedSignal] { closedSignal = true; });
    w.close();
    EXPECT_TRUE(closedSignal);
    // Closing empties the loaded state and closes the log, although the window object itself still
    // exists and can be asked.
    EXPECT_TRUE(w.settings().PingList.isEmpty());
    EXPECT_TRUE(w.offer().LocalProgInfoList.isEmpty());
    EXPECT_FALSE(w.runLog()->isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&pingThreadEntry] { return !QFileInfo::exists(pingThreadEntry); }, 5000))
        << "the ping worker ended with the window";
    // The file is released: another program start in the same second may now create it.
    RunLogFile::OpenResult again = RunLogFile::open(programFolder, clock.now());
    // The clock has not moved, so this opens the same path that start() used, which fails while
    // another holder has it.
    EXPECT_NE(again.file, nullptr);
}

// What a killed installation left is cleared at the next start: the hidden
// new file beside a module and the hidden parts of an unpacking killed in the
// documents folder, each said in the run log.
TEST_F(StartupTest, StartClearsWhatAKilledInstallationLeft)
{
    const QString module = folder.filePath(QStringLiteral("Programi/Knjige/Knjige"));
    const QString documents = folder.filePath(QStringLiteral("Dokumenta"));
    QDir().mkpath(QFileInfo(module).path());
    QDir().mkpath(documents + QStringLiteral("/izvestaji"));
    test::writeFile(module, "knjige");
    // Three kinds of leftovers: a new file next to the module, a part in a subfolder of the
    // documents, and a mark at the top of the documents folder. The part shows that subfolders are
    // searched too.
    const QString newFile = QFileInfo(module).path() + QStringLiteral("/.~vz1a2b.new");
    const QString part = documents + QStringLiteral("/izvestaji/.~vz5c3d.part");
    const QString mark = documents + QStringLiteral("/.~vz-raspakivanje");
    for (const QString& leftover : {newFile, part, mark}) {
        test::writeFile(leftover, "pola");
    }
    // Clearing works from the module table, so both the module's file and, under ID 99, the
    // documents folder are entered here before the start.
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (3, :fajl, NULL, 1)"),
        {{QStringLiteral("fajl"), module}});
    const QDateTime installed(QDate(2013, 1, 15), QTime(10, 20, 30));
    db->exec(QStringLiteral(
                 "INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (99, :fajl, '2.1.0.7', :d, 1)"),
        {{QStringLiteral("fajl"), documents}, {QStringLiteral("d"), installed}});
    db->exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (1, '7.3.0.5', :d)"),
        {{QStringLiteral("d"), installed}});

    start({});
    ASSERT_TRUE(started) << messages.errors.join(QLatin1Char('\n')).toStdString();
    // The files may still be there when start() returns, so the test keeps the event loop running
    // until they go or a minute has passed.
    const QDeadlineTimer deadline(std::chrono::minutes(1));
    while ((QFileInfo::exists(newFile) || QFileInfo::exists(part)) && !deadline.hasExpired()) {
        QTest::qWait(10);
    }

    for (const QString& leftover : {newFile, part, mark}) {
        EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
    }
    // The real module beside the leftover must come through untouched.
    EXPECT_EQ(test::readAll(module), QByteArray("knjige"));
    // The run log file is in Windows-1250.
    const QByteArray log = test::readAll(logPath());
    EXPECT_TRUE(log.contains(toAnsi(QStringLiteral("Obrisan nedovršen fajl prekinutog ažuriranja '%1'").arg(newFile))))
        << log.toStdString();
    // The count is 1 because the part file alone is counted; the mark is removed as well but does
    // not add to it.
    EXPECT_TRUE(log.contains(
        toAnsi(QStringLiteral("Obrisano 1 nedovršenih fajlova prekinutog raspakivanja u folderu '%1'").arg(documents))))
        << log.toStdString();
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
    // Moves the clock on to 14:05:10, so the second window gets a log name of its own.
    clock.advanceSeconds(1);
    auto residentIcon = std::make_unique<test::FakeTrayIcon>(test::FakeTrayIcon::Desktop::WithoutTray);
    test::FakeTrayIcon& residentTray = *residentIcon;
    TfrmVazaZezaduz resident(
        MainWindowServices {*dm, clock, residentMessages, *settings, install, test::serbianRegionalSettings(),
            ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), {QStringLiteral("-m")}),
            platform.make(folder.filePath(QStringLiteral("autostart")))},
        std::move(residentIcon));
    ASSERT_TRUE(resident.FormCreate());
    bool residentClosed = false;
    QObject::connect(&resident, &TfrmVazaZezaduz::closed, [&residentClosed] { residentClosed = true; });
    resident.show();
    ASSERT_FALSE(residentTray.isVisible()) << "the window is on screen";
    // Leaves the start page and fills the log, so that the checks after the click can tell a reset
    // window from one that was never used.
    controlsOf(resident).PageCtrl->setCurrentIndex(2);
    resident.runLog()->AddLogEntry(QStringLiteral("jedan"), TLogKind::lkOk);
    resident.runLog()->AddLogEntry(QStringLiteral("dva"), TLogKind::lkError);
    controlsOf(resident).btnIzlaz->click();
    EXPECT_FALSE(residentClosed);
    // Hidden, or minimised where the desktop has no tray (as under the offscreen platform).
    EXPECT_TRUE(resident.isHiddenInTray());
    // The icon and the window take turns: hidden while the window is on screen, shown once the
    // window has gone.
    EXPECT_TRUE(residentTray.isVisible());
    EXPECT_EQ(controlsOf(resident).PageCtrl->currentIndex(), 0);
    // The two entries are gone from the grid; an emptied log still counts one row.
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
    // Ties the signal to the window in the way the program does, so the test covers that wiring
    // and not only the signal object.
    connectProgramEnd(*QCoreApplication::instance(), termination, w);
    const bool quitOnLastWindowClosed = QApplication::quitOnLastWindowClosed();
    // Closing the last window would otherwise ask the application to quit while the test still
    // needs its event loop. The old value is put back at the end.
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
        // Hiding a modal dialog ends the loop that waits on it. The repeat deals with boxes
        // stacked on one another.
        while (QWidget* modal = QApplication::activeModalWidget())
            modal->hide();
    });
    watchdog.start();
    // The box below blocks this function, so the signal has to come from a timer that fires inside
    // the box's own event loop.
    QTimer::singleShot(200, [] { ::raise(SIGTERM); });
    QMessageBox::information(&w, QStringLiteral("Informacija"), QStringLiteral("Ažuriranje je završeno."));
    EXPECT_FALSE(stuck) << "the box waited for a click";
    // Shown after the signal, as the run's next notice would be.
    QMessageBox::critical(&w, QStringLiteral("Greška"), QStringLiteral("Još jedna poruka."));
    EXPECT_FALSE(stuck) << "a later box waited for a click";
    watchdog.stop();

    // The window can close only after both boxes have returned, so the wait for the signal comes
    // last.
    EXPECT_TRUE(QTest::qWaitFor([&closedCount] { return closedCount > 0; }, 5000));
    EXPECT_FALSE(w.isVisible());
    QApplication::setQuitOnLastWindowClosed(quitOnLastWindowClosed);
}

TEST(TerminationRequestTest, SignalsBecomeACloseRequestOnTheMainThread)
{
    // A new object in each round shows that the handling can be set up again after the previous
    // object is gone.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationRequest termination;
        int requests = 0;
        QObject::connect(&termination, &TerminationRequest::requested, [&requests] { ++requests; });
        // Without a handler any of these signals would end the test process, so getting past this
        // line already shows that one is installed.
        ASSERT_EQ(::raise(signal), 0);
        // The request arrives through the event loop and not inside raise(), hence the wait.
        EXPECT_TRUE(QTest::qWaitFor([&requests] { return requests > 0; }, 2000)) << signal;
        // One signal must give one request, so a close is not asked for twice.
        EXPECT_EQ(requests, 1);
    }
}

} // namespace
} // namespace vz
