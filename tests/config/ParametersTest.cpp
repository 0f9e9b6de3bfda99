/*
 * Exercises the loading of settings at start, which draws on database rows, the stored user
 * settings and the defaults of the installation. The results land in two members, state and
 * LocalProgInfoList, and a failed load returns false and leaves its text in the fixture's message
 * recorder. The last two tests cover the single parameter reads, which look after the connection
 * themselves and let database errors through to the caller.
 */
#include "config/Parameters.h"

#include "ConfigFixture.h"

#include <ctime>

namespace vz {
namespace {

using test::ConfigFixture;

class ParametersTest : public ConfigFixture {
protected:
    // Made anew for each call, so a change a test makes to install or settings beforehand takes
    // effect.
    Parameters parameters() { return Parameters(*dm, *settings, messages, install, regional); }
    bool loadParameters() { return parameters().LoadParameters(state, LocalProgInfoList); }

    // Both input and output: a value set before the load counts as already chosen and can win over
    // the stored one.
    LoadedSettings state;
    TLocalProgInfoList LocalProgInfoList;
};

// Autorun and the net check method are stored as true and 0, the opposite of their defaults false
// and 1, so a value that was never read would show.
TEST_F(ParametersTest, LoadsEverySettingFromItsPlace)
{
    addParameter(QStringLiteral("autoupd_file_url"), QStringLiteral("127.0.0.1/update/update.txt"));
    const QString updater = QStringLiteral("  /opt/knt/Zovarir ");
    addModule(50, updater);
    addModule(14, QStringLiteral("/opt/knt/Listograf"));
    settings->writeBool(SettingName::Autorun, true);
    settings->writeInteger(SettingName::CheckNetMethod, 0);

    ASSERT_TRUE(loadParameters());
    EXPECT_TRUE(messages.errors.isEmpty());
    EXPECT_EQ(state.UpdFileLocation, QStringLiteral("127.0.0.1/update/update.txt"));
    EXPECT_EQ(state.CheckType, 0);
    EXPECT_EQ(state.UpdaterPath, updater) << "a stored path is used untrimmed, whether or not it exists";
    EXPECT_EQ(state.ListografPath, QStringLiteral("/opt/knt/Listograf"));
    EXPECT_TRUE(state.Autorun);
    EXPECT_EQ(state.CheckInternetMethod, 0);
    EXPECT_TRUE(dm->DBConfig.isConnected());
}

// An empty database is no error: the load succeeds, and both paths stay empty because no default
// program file has been created either.
TEST_F(ParametersTest, DefaultsWhenNothingIsStored)
{
    ASSERT_TRUE(loadParameters());
    EXPECT_TRUE(state.UpdFileLocation.isEmpty());
    EXPECT_TRUE(state.UpdaterPath.isEmpty());
    EXPECT_TRUE(state.ListografPath.isEmpty());
    EXPECT_FALSE(state.Autorun);
    EXPECT_EQ(state.CheckInternetMethod, 1);
    EXPECT_EQ(state.CheckType, 0);
}

// A row of three blanks counts as empty, so the existing default file is used for the updater.
// Listograf has neither a row nor a file and stays empty, so a default path is not handed out
// unless something is there.
TEST_F(ParametersTest, DefaultProgramPathsOnlyWhenTheRowIsEmptyAndTheFileExists)
{
    makeFile(QStringLiteral("default/Zovarir"));
    addModule(50, QStringLiteral("   "));
    ASSERT_TRUE(loadParameters());
    EXPECT_EQ(state.UpdaterPath, install.defaultUpdaterPath);
    EXPECT_TRUE(state.ListografPath.isEmpty()) << "the default Listograf file does not exist";
}

// The row is present and readable, yet the location already in state survives, as does check type
// 1.
TEST_F(ParametersTest, SwitchesWinOverStoredValues)
{
    addParameter(QStringLiteral("autoupd_file_url"), QStringLiteral("stored/update.txt"));
    state.UpdFileLocation = QStringLiteral("http://127.0.0.1/from-switch.txt");
    state.CheckType = 1;
    ASSERT_TRUE(loadParameters());
    EXPECT_EQ(state.UpdFileLocation, QStringLiteral("http://127.0.0.1/from-switch.txt"));
    EXPECT_EQ(state.CheckType, 1);
}

TEST_F(ParametersTest, NumberStoredAsTextIsAccepted)
{
    // The default is 1, so a result of 0 proves that the text was converted.
    settings->writeString(SettingName::CheckNetMethod, QStringLiteral("0"));
    settings->writeString(SettingName::Autorun, QStringLiteral("not a number"));
    ASSERT_TRUE(loadParameters());
    EXPECT_EQ(state.CheckInternetMethod, 0);
    EXPECT_FALSE(state.Autorun) << "an unreadable value gives the default";
}

// The database path is changed before Parameters is built, so the load itself meets the failure.
// It must return false with a single message instead of throwing.
TEST_F(ParametersTest, UnreachableDatabaseShowsFirebirdsText)
{
    install.database = folder.filePath(QStringLiteral("no-such.fdb"));
    EXPECT_FALSE(loadParameters());
    ASSERT_EQ(messages.errors.size(), 1);
    const QString prefix = QStringLiteral("Greška u pristupu CONFIG bazi.\r\n");
    EXPECT_TRUE(messages.errors[0].startsWith(prefix)) << messages.errors[0].toStdString();
    EXPECT_GT(messages.errors[0].size(), prefix.size()) << "the database error's own text follows";
}

// Covers two ways the inventory can fail. Collected messages are shown as they are, while an
// exception is caught and shown behind a prefix. The alias row is complete, so the first message
// speaks of CONFIG alone.
TEST_F(ParametersTest, InventoryMessagesAndErrorsAreShown)
{
    addModule(99, makeFolder(QStringLiteral("Dokumenti")), QString(), QVariant());
    addAlias(1, QStringLiteral("1.0.0.0"), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_FALSE(loadParameters());
    EXPECT_EQ(messages.errors,
        QStringList {
            QStringLiteral("Nije postavljena verzija za CONFIG bazu! Nije postavljen datum verzije za CONFIG bazu!")});

    // The second load starts from empty outputs, so the one message counted below is its own.
    messages.errors.clear();
    state = LoadedSettings {};
    LocalProgInfoList.clear();
    // The date is still missing, but the unreadable version ends the load before any collected
    // text is shown.
    db->exec(QStringLiteral("UPDATE MODUL SET VERZIJA='1.2' WHERE ID=99"));
    EXPECT_FALSE(loadParameters());
    ASSERT_EQ(messages.errors.size(), 1);
    EXPECT_TRUE(messages.errors[0].startsWith(QStringLiteral("Greška u učitavanju parametara. ")))
        << messages.errors[0].toStdString();
    EXPECT_GT(messages.errors[0].size(), QStringLiteral("Greška u učitavanju parametara. ").size());
}

// The local clock skips 02:00-03:00 on 29 March 2026 in Belgrade; a database
// stamped inside that hour must not stop the start.
TEST_F(ParametersTest, DatabaseDateInTheSpringGapStillStarts)
{
    // A null result means the variable was not set, which differs from set but empty and decides
    // below between removing and restoring it.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "Europe/Belgrade");
    ::tzset();
    addModule(99, makeFolder(QStringLiteral("Dokumenti")), QStringLiteral("1.0.0.0"));
    addAlias(1, QStringLiteral("1.0.0.0"), QVariant());
    // The times are written as SQL text, so no date conversion on the test's side can move them
    // out of the skipped hour before they are stored.
    db->exec(QStringLiteral("UPDATE MODUL SET LAST_UPD = TIMESTAMP '2026-03-29 02:30:00' WHERE ID=99"));
    db->exec(QStringLiteral("UPDATE ALIAS SET LAST_UPD = TIMESTAMP '2026-03-29 02:15:10' WHERE ID=1"));

    // The result is kept and checked after the zone is restored. The zone belongs to the whole
    // process, and a failing ASSERT returns at once, which would leave later tests in the wrong
    // zone.
    const bool loaded = loadParameters();
    if (savedZone.isNull()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", savedZone);
    }
    ::tzset();

    EXPECT_TRUE(loaded);
    EXPECT_EQ(messages.errors, QStringList());
    ASSERT_EQ(LocalProgInfoList.size(), 2);
    // A time in the gap moves one hour forward: 02:30 reads as 03:30, and 02:15:10 below as
    // 03:15:10.
    EXPECT_EQ(
        qDateTimeFromDateTime(LocalProgInfoList[0].FileDate), QDateTime(QDate(2026, 3, 29), QTime(3, 30), Qt::UTC));
    EXPECT_EQ(
        qDateTimeFromDateTime(LocalProgInfoList[1].FileDate), QDateTime(QDate(2026, 3, 29), QTime(3, 15, 10), Qt::UTC));
}

// A read leaves the connection as it found it, open or closed. The quotes and the ampersand in the
// customer id must come back unchanged.
TEST_F(ParametersTest, ParameterReadsReopenAndCloseAClosedConnection)
{
    addParameter(QStringLiteral("custid"), QStringLiteral("Kupac 'A' & B"));
    addParameter(QStringLiteral("autoupd_file_url"), QStringLiteral("h/update/update.txt"));
    Parameters p = parameters();

    EXPECT_EQ(p.ReadCustomerId(), QStringLiteral("Kupac 'A' & B"));
    EXPECT_TRUE(dm->DBConfig.isConnected()) << "an open connection stays open";

    dm->DBConfig.close();
    EXPECT_EQ(p.ReadUpdateFileUrl(), QStringLiteral("h/update/update.txt"));
    EXPECT_FALSE(dm->DBConfig.isConnected()) << "a connection opened for the read is closed again";

    // With no row left, the read gives an empty string and does not throw.
    db->exec(QStringLiteral("DELETE FROM PARAMETRI"));
    EXPECT_EQ(p.ReadCustomerId(), QString());
}

// LoadParameters() turns a failed connection into a message and false; a single read passes the
// exception on, so its callers must be ready to catch it.
TEST_F(ParametersTest, ParameterReadRaisesWhenTheConnectionCannotOpen)
{
    dm->DBConfig.close();
    dm->setServerAndDatabase(install.server, folder.filePath(QStringLiteral("gone.fdb")));
    EXPECT_THROW(parameters().ReadCustomerId(), FbError);
}

} // namespace
} // namespace vz
