#pragma once

#include "TestRunPlatform.h"
#include "app/TfrmVazaZezaduz.h"
#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/gui/FakeTrayIcon.h"
#include "common/gui/Screenshot.h"
#include "config/DM.h"
#include "platform/QSettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// The real main window, started with a chosen command line from a program
// folder of its own. One CONFIG database serves the whole suite: the window
// only reads it.
class MainWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_db = std::make_unique<TestDatabase>();
        s_db->exec(QStringLiteral(
            "INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', '127.0.0.1/update/update.txt')"));
        s_dm = std::make_unique<TDM1>(s_db->settings());
    }

    static void TearDownTestSuite()
    {
        s_dm.reset();
        s_db.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        programFolder = folder.filePath(QStringLiteral("Programi/Vazazezaduz"));
        QDir().mkpath(programFolder);
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user.ini")));
        install.server = s_db->settings().server;
        install.database = s_db->settings().database;
        install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
    }

    // Creates the window and runs FormCreate; asserts that start-up succeeded.
    // By default on a desktop without a tray, as the offscreen platform is.
    TfrmVazaZezaduz& start(
        const QStringList& arguments, FakeTrayIcon::Desktop desktop = FakeTrayIcon::Desktop::WithoutTray)
    {
        auto icon = std::make_unique<FakeTrayIcon>(desktop);
        FakeTrayIcon* fake = icon.get();
        TfrmVazaZezaduz& w = startWith(arguments, std::move(icon));
        tray = fake;
        return w;
    }

    // The same with a tray icon of the caller's; `tray` is then none.
    TfrmVazaZezaduz& startWith(const QStringList& arguments, std::unique_ptr<TrayIcon> icon)
    {
        clock.advanceSeconds(1); // a log file of its own for every window of a test
        const ProgramInfo program
            = ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), arguments);
        tray = nullptr;
        window = std::make_unique<TfrmVazaZezaduz>(
            MainWindowServices {*s_dm, clock, messages, *settings, install, serbianRegionalSettings(), program,
                platform.make(folder.filePath(QStringLiteral("autostart")))},
            std::move(icon));
        const bool started = window->FormCreate();
        EXPECT_TRUE(started) << messages.errors.join(QLatin1Char('\n')).toStdString();
        return *window;
    }

    static inline std::unique_ptr<TestDatabase> s_db;
    static inline std::unique_ptr<TDM1> s_dm;

    // No "-" in the path: with no switches the whole quoted path is parsed as
    // switch text, so a random "-m..." or "-d..." in it would act as one.
    QTemporaryDir folder {QDir::tempPath() + QStringLiteral("/vzapp_XXXXXX")};
    QString programFolder;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RecordingMessageBoxes messages;
    TestRunPlatform platform;
    std::unique_ptr<TfrmVazaZezaduz> window;
    FakeTrayIcon* tray = nullptr; // the window's
};

} // namespace vz::test
