/*
 * Builds, for each test, a fresh database, a data module constructed from that database's
 * settings, a settings store and a temporary folder. SetUp runs in dependency order: the database
 * comes first, because the data module and the install settings both take their connection values
 * from it. The add helpers insert rows straight into the database, while the make helpers create
 * files and folders below the temporary folder. A derived suite with a SetUp of its own has to
 * call this one first, since the pointers are null until then.
 */
#pragma once

#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "config/DM.h"
#include "config/InstallSettings.h"
#include "platform/QSettingsStore.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace vz::test {

// A fresh CONFIG database, the data module on it, and a folder for program
// files, the per-user settings and the documents.
class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once with the pointers still null; gtest then skips the
        // test body.
        ASSERT_TRUE(folder.isValid());
        db = std::make_unique<TestDatabase>();
        dm = std::make_unique<TDM1>(db->settings());
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user-settings.ini")));
        install.server = db->settings().server;
        install.database = db->settings().database;
        // These two paths are composed but not created; a test that needs them on disk can call
        // makeFile or makeFolder.
        install.defaultUpdaterPath = folder.filePath(QStringLiteral("default/Zovarir"));
        install.defaultListografPath = folder.filePath(QStringLiteral("default/Listograf"));
    }

    // A module row in use.
    void addModule(
        int id, const QString& file, const QVariant& version = {}, const QVariant& lastUpdate = {}, int inUse = 1) const
    {
        db->exec(
            QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (:id, :fajl, :verzija, "
                           ":last_upd, :koristi)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), version},
                {QStringLiteral("last_upd"), lastUpdate}, {QStringLiteral("koristi"), inUse}});
    }
    void addAlias(int id, const QVariant& version, const QVariant& lastUpdate) const
    {
        db->exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (:id, :version, :last_upd)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("version"), version},
                {QStringLiteral("last_upd"), lastUpdate}});
    }
    void addParameter(const QString& name, const QString& value) const
    {
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:naziv, :vrednost)"),
            {{QStringLiteral("naziv"), name}, {QStringLiteral("vrednost"), value}});
    }
    QString makeFile(const QString& relative, const QByteArray& content = "program") const
    {
        const QString path = folder.filePath(relative);
        // Creates the parent folders first, so relative may name subfolders, as in "a/b.exe".
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeFile(path, content);
        return path;
    }
    QString makeFolder(const QString& relative) const
    {
        const QString path = folder.filePath(relative);
        QDir().mkpath(path);
        return path;
    }

    // Members are destroyed in reverse order: the data module goes before its database, and the
    // folder is removed last.
    QTemporaryDir folder;
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    RegionalSettings regional = serbianRegionalSettings();
    RecordingMessageBoxes messages;
};

} // namespace vz::test
