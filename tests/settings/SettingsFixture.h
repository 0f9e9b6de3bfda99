/*
 * Sets up what applying settings touches: a database with one location row, an INI store, an
 * autostart folder, a message recorder and a state with matching values. The applier is wired to
 * these, and tests pass it the state and then read the results back. Replacing the store or the
 * autostart entry calls for a new applier, which useAutostartFolder builds.
 */
#pragma once

#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "config/DM.h"
#include "config/SettingsApplier.h"
#include "platform/QSettingsStore.h"
#include "platform/autostart/AutostartEntry.h"
#include "platform/autostart/XdgAutostartEntry.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// A fresh CONFIG database holding the stored location, an INI file for the
// per-user settings and an autostart folder, all in temp folders.
class SettingsFixture : public ::testing::Test {
protected:
    static inline const QString StoredLocation = QStringLiteral("http://127.0.0.1/upd/stari.ini");
    // The space in the folder name lets tests see whether the path is quoted in the autostart
    // entry.
    static inline const QString ProgramPath = QStringLiteral("/opt/Vaza Zezaduz/vazazezaduz");

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        db = std::make_unique<TestDatabase>();
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', :v)"),
            {{QStringLiteral("v"), StoredLocation}});
        dm = std::make_unique<TDM1>(db->settings());
        iniPath = folder.filePath(QStringLiteral("user-settings.ini"));
        settings = std::make_unique<QSettingsStore>(iniPath);
        useAutostartFolder(folder.filePath(QStringLiteral("autostart")));

        // The state starts with the same location as the database row, so a later difference comes
        // from the test.
        state.UpdFileLocation = StoredLocation;
        state.UpdaterPath = QStringLiteral("/opt/knt/Zovarir");
        state.ListografPath = QStringLiteral("/opt/knt/Listograf");
        state.CheckType = 0;
        state.CheckInternetMethod = 1;
        state.Autorun = false;
    }

    void useAutostartFolder(const QString& path)
    {
        // The entry is replaced first and the applier rebuilt from it right after, because the
        // earlier applier was made with the entry destroyed here.
        autostart = std::make_unique<XdgAutostartEntry>(path);
        applier
            = std::make_unique<SettingsApplier>(*dm, *settings, *autostart, messages, autostartCommand(ProgramPath));
    }

    QString storedLocation() const
    {
        return QueryScalar(&dm->DBConfig,
            QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='autoupd_file_url'"), 0,
            serbianRegionalSettings());
    }

    // A fresh store on the same file, so the check sees what reached the disk.
    bool iniHasValue(const QString& name) const { return QSettingsStore(iniPath).valueExists(name); }
    // A missing key gives -99, which no test here stores, so it cannot be mistaken for a written
    // 0.
    int iniValue(const QString& name) const { return QSettingsStore(iniPath).readInteger(name, -99); }

    // The applier is declared after the objects it is built from and so is destroyed before them;
    // the folder comes first and is removed last.
    QTemporaryDir folder;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    QString iniPath;
    std::unique_ptr<QSettingsStore> settings;
    std::unique_ptr<XdgAutostartEntry> autostart;
    RecordingMessageBoxes messages;
    std::unique_ptr<SettingsApplier> applier;
    LoadedSettings state;
};

} // namespace vz::test
