/*
 * Checks what applying a set of dialog values does to the in-memory state, the PARAMETRI row, the
 * INI file and the autostart entry. The tests start from values that differ from the fixture's
 * state, pass them to the applier and read the destinations back. The failure tests also pin down
 * which steps stop the others: a failed database write is passed over, while a failed autostart or
 * settings write makes apply return false and shows one message.
 */
#include "SettingsFixture.h"

#include "config/Parameters.h"

#include <QFile>

namespace vz::test {
namespace {

class SettingsApplierTest : public SettingsFixture {
protected:
    // Starts from the current state and changes five fields, so CheckType goes from 0 to 1 and
    // CheckInternetMethod from 1 to 0. Autorun keeps the fixture's false, and tests that need an
    // entry set it themselves.
    SettingsDialogValues edited() const
    {
        SettingsDialogValues values = SettingsDialogValues::fromState(state);
        values.updFile = QStringLiteral("http://127.0.0.1/upd/novi.ini");
        values.UpdaterPath = QStringLiteral("/tmp/Zovarir2");
        values.ListografPath = QStringLiteral("/tmp/Listograf2");
        values.CheckType = 1;
        values.CheckInternetMethod = 0;
        return values;
    }
};

TEST_F(SettingsApplierTest, OkChangesFieldsAndWritesSettings)
{
    const SettingsDialogValues values = edited();

    EXPECT_TRUE(applier->apply(state, values));

    EXPECT_EQ(state.UpdFileLocation, values.updFile);
    EXPECT_EQ(state.UpdaterPath, values.UpdaterPath);
    EXPECT_EQ(state.ListografPath, values.ListografPath);
    EXPECT_EQ(state.CheckType, 1);
    EXPECT_EQ(state.CheckInternetMethod, 0);
    EXPECT_FALSE(state.Autorun);
    EXPECT_EQ(storedLocation(), values.updFile);
    // A missing key would read as -99, so 0 proves that the value was written although Autorun did
    // not change.
    EXPECT_EQ(iniValue(SettingName::Autorun), 0);
    EXPECT_EQ(iniValue(SettingName::CheckNetMethod), 0);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(SettingsApplierTest, EmptiedLocationClearsFieldButKeepsStoredParameter)
{
    SettingsDialogValues values = edited();
    values.updFile.clear();

    EXPECT_TRUE(applier->apply(state, values));

    // From here on the two copies differ: the state holds an empty string, the row still the
    // fixture's location.
    EXPECT_TRUE(state.UpdFileLocation.isEmpty());
    EXPECT_EQ(storedLocation(), StoredLocation);
}

TEST_F(SettingsApplierTest, LocationIsStoredExactlyAsTyped)
{
    // These texts would break or change a statement if they were pasted into it. The doubled
    // quotes must also come back doubled, and the Ž must survive the trip through the database.
    const QStringList locations {QStringLiteral("http://127.0.0.1/it's/upd.ini"),
        QStringLiteral("x'; DELETE FROM PARAMETRI; --"), QStringLiteral("http://127.0.0.1/Ažuriranje/''dupli''.ini")};
    for (const QString& location : locations) {
        SettingsDialogValues values = edited();
        values.updFile = location;
        EXPECT_TRUE(applier->apply(state, values));
        EXPECT_EQ(storedLocation(), location);
        EXPECT_EQ(state.UpdFileLocation, location);
    }
}

TEST_F(SettingsApplierTest, MissingParameterRowIsNotCreated)
{
    // With the row gone, apply still reports success but leaves the table empty, so the location
    // lives on in the state alone.
    db->exec(QStringLiteral("DELETE FROM PARAMETRI"));

    EXPECT_TRUE(applier->apply(state, edited()));

    EXPECT_EQ(
        QueryScalar(&dm->DBConfig, QStringLiteral("SELECT COUNT(*) FROM PARAMETRI"), 0, serbianRegionalSettings()),
        QStringLiteral("0"));
    EXPECT_EQ(state.UpdFileLocation, edited().updFile);
}

TEST_F(SettingsApplierTest, FailedParameterWriteIsIgnored)
{
    // A location longer than the column cannot be stored; the rest goes on.
    SettingsDialogValues values = edited();
    // The prefix has 17 characters, which makes a location of 5017.
    values.updFile = QStringLiteral("http://127.0.0.1/") + QString(5000, QLatin1Char('a'));

    EXPECT_TRUE(applier->apply(state, values));

    EXPECT_EQ(state.UpdFileLocation, values.updFile);
    EXPECT_EQ(storedLocation(), StoredLocation);
    // This key was absent before, so its value shows that the steps after the failed write were
    // reached.
    EXPECT_EQ(iniValue(SettingName::CheckNetMethod), 0);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(SettingsApplierTest, AutostartWrittenThenRemoved)
{
    SettingsDialogValues values = edited();
    values.Autorun = true;

    EXPECT_TRUE(applier->apply(state, values));

    ASSERT_TRUE(autostart->exists());
    const QByteArray entry = readAll(autostart->filePath());
    // The program path contains a space and therefore has to be quoted. The line breaks at both
    // ends make the match cover the whole Exec line.
    EXPECT_TRUE(entry.contains("\nExec=\"" + ProgramPath.toUtf8() + "\" -m\n")) << entry.constData();
    EXPECT_TRUE(state.Autorun);
    EXPECT_EQ(iniValue(SettingName::Autorun), 1);

    values.Autorun = false;
    EXPECT_TRUE(applier->apply(state, values));

    EXPECT_FALSE(autostart->exists());
    EXPECT_FALSE(state.Autorun);
    EXPECT_EQ(iniValue(SettingName::Autorun), 0);
    EXPECT_TRUE(messages.errors.isEmpty());
}

TEST_F(SettingsApplierTest, UntickedWithoutEntryRemovesNothingAndShowsNothing)
{
    // A foreign entry in the same folder has to survive the removal step.
    const QString other = folder.filePath(QStringLiteral("autostart/other.desktop"));
    QDir().mkpath(folder.filePath(QStringLiteral("autostart")));
    writeFile(other, "[Desktop Entry]\n");

    EXPECT_TRUE(applier->apply(state, edited()));

    EXPECT_FALSE(autostart->exists());
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_EQ(iniValue(SettingName::Autorun), 0);
}

TEST_F(SettingsApplierTest, UnwritableAutostartShowsErrorAndSkipsSettings)
{
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    // A plain file stands where a parent folder is needed, so the autostart folder cannot be
    // created, whatever the user's rights.
    writeFile(blocker, "file");
    useAutostartFolder(blocker + QStringLiteral("/autostart"));
    SettingsDialogValues values = edited();
    values.Autorun = true;

    EXPECT_FALSE(applier->apply(state, values));

    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors.first().contains(blocker)) << messages.errors.first().toStdString();
    // Neither key exists, which shows that the failed autostart step ended apply before the INI
    // file was written.
    EXPECT_FALSE(iniHasValue(SettingName::Autorun));
    EXPECT_FALSE(iniHasValue(SettingName::CheckNetMethod));
    // Steps before the autostart keep their effect.
    EXPECT_TRUE(state.Autorun);
    EXPECT_EQ(state.CheckInternetMethod, 0);
    EXPECT_EQ(state.UpdaterPath, values.UpdaterPath);
    EXPECT_EQ(storedLocation(), values.updFile);
}

TEST_F(SettingsApplierTest, UnwritableSettingsStoreShowsError)
{
    const QString blocker = folder.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "file");
    // The existing applier was built with the store destroyed here, so useAutostartFolder has to
    // follow at once to build one with the new store. iniPath still names the old file, so
    // iniValue would not see this store.
    settings = std::make_unique<QSettingsStore>(blocker + QStringLiteral("/user-settings.ini"));
    useAutostartFolder(folder.filePath(QStringLiteral("autostart")));
    SettingsDialogValues values = edited();
    values.Autorun = true;

    EXPECT_FALSE(applier->apply(state, values));

    ASSERT_EQ(messages.errors.size(), 1);
    // The entry was written before the store failed, and the failure does not take it back.
    EXPECT_TRUE(autostart->exists());
    EXPECT_EQ(state.CheckInternetMethod, 0);
}

} // namespace
} // namespace vz::test
