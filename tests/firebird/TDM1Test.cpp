/*
 * Checks the data module TDM1, which keeps a connection, a transaction and its queries together.
 * Creating it opens the connection, openConfig makes sure that the connection is open and the
 * transaction active, and executeWrite runs one statement and either commits it or undoes the
 * pending work and throws. Because both outcomes end the transaction, the tests call openConfig
 * again before the next write. Results are read back outside the module's transaction, so that
 * only committed data counts. The last test reaches its database through an alias.
 */
#include "DatabaseFixture.h"

#include "common/TestHelpers.h"
#include "config/DM.h"

#include <QDateTime>

namespace vz::test {
namespace {

// Three values are bound and the other four are fixed in the text. The fixed ones appear again as
// -1, -1, 3 and 2 in the row that ExecuteWriteCommits expects.
const QString InsertWebMessage
    = QStringLiteral("insert into web_msgs (datum_vreme, status, poruka, from_zapid, to_zapid, tip, prioritet)\n"
                     "values (:datum_vreme, :status, :poruka, -1, -1, 3, 2)");

class TDM1Test : public DatabaseFixture { };

// Creation opens the connection but starts no transaction. qryLocalProgInfo has its text from the
// start, while qry stays empty until a caller gives it one.
TEST_F(TDM1Test, OpensAtCreation)
{
    TDM1 dm(db->settings());
    EXPECT_TRUE(dm.DBConfig.isConnected());
    EXPECT_FALSE(dm.trConfig.isActive());
    EXPECT_EQ(
        dm.qryLocalProgInfo.sql(), QStringLiteral("SELECT ID, FAJL\nFROM MODUL\nWHERE KORISTI_SE=1\nORDER BY ID"));
    EXPECT_TRUE(dm.qry.sql().isEmpty());
}

TEST_F(TDM1Test, UnreachableDatabaseThrowsFirebirdsText)
{
    ConnectionSettings settings = db->settings();
    // Adding a suffix to a real path names a file that does not exist, while the server and login
    // settings stay valid. The error must then be about the file.
    settings.database = db->filePath() + QStringLiteral(".nema");
    try {
        // The constructor throws, so no half-open module is left behind for the caller to handle.
        TDM1 dm(settings);
        FAIL() << "the data module opened a missing database";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("I/O error"))) << e.what();
        EXPECT_TRUE(e.message().contains(settings.database)) << e.what();
    }
}

TEST_F(TDM1Test, ExecuteWriteCommits)
{
    TDM1 dm(db->settings());
    dm.openConfig();
    const QDateTime now = QDateTime::currentDateTime();
    dm.executeWrite(InsertWebMessage,
        {{QStringLiteral("datum_vreme"), now}, {QStringLiteral("status"), 3},
            {QStringLiteral("poruka"), QStringLiteral("Nova verzija je dostupna.")}});
    // executeWrite has already committed and closed the query, so the caller has nothing left to
    // end.
    EXPECT_FALSE(dm.trConfig.isActive());
    EXPECT_FALSE(dm.qry.isOpen());
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT poruka || '|' || status || '|' || from_zapid || '|' || to_zapid "
                                             "|| '|' || tip || '|' || prioritet FROM web_msgs")),
        QStringList {QStringLiteral("Nova verzija je dostupna.|3|-1|-1|3|2")});
    // The expected text follows the same rule as the read: milliseconds appear only when they are
    // not zero. The current time now and then falls on a whole second, and a fixed format would
    // fail then.
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT datum_vreme FROM web_msgs")),
        QStringList {now.toString(now.time().msec() ? Qt::ISODateWithMs : Qt::ISODate)});

    // The module version write of the installation, through the same statement.
    db->exec(
        QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (14, '/opt/l.exe', '1.0.0.0', 1)"));
    // The first executeWrite ended the transaction, so a new one is opened before the next write.
    dm.openConfig();
    dm.executeWrite(QStringLiteral("UPDATE MODUL SET VERZIJA=:verzija WHERE ID=:id"),
        {{QStringLiteral("verzija"), QStringLiteral("1.2.3.4")}, {QStringLiteral("id"), 14}});
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID=14")),
        QStringList {QStringLiteral("1.2.3.4")});
}

TEST_F(TDM1Test, FailedWriteLeavesNothing)
{
    db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'K1')"));
    TDM1 dm(db->settings());
    dm.openConfig();
    // Earlier work pending in trConfig goes with the failed write.
    dm.qry.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV) VALUES ('pending')"));
    // The row is written but not committed, so it shares the transaction with the first failing
    // write.
    dm.qry.execute();

    const QString tooLong(200, u'x'); // NAZIV holds 100
    struct Case {
        QString sql;
        QVariantMap params;
    };
    // The failures arise at different points: a value too long for its column, a duplicate key, a
    // name that is not in the text and a table that does not exist. The third UPDATE has no WHERE,
    // so running it with :v left unset would clear the value of custid and the final check would
    // notice.
    const QList<Case> failing {
        {QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, 'v')"), {{QStringLiteral("n"), tooLong}}},
        {QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, 'v')"),
            {{QStringLiteral("n"), QStringLiteral("custid")}}}, // duplicate key
        {QStringLiteral("UPDATE PARAMETRI SET VREDNOST=:v"), {{QStringLiteral("nema"), 1}}}, // unknown parameter
        {QStringLiteral("UPDATE NEMA_TABELE SET X=1"), {}},
    };
    for (const Case& c : failing) {
        // Each failed write ends the transaction but keeps the connection open, so this call only
        // has to start a new transaction.
        dm.openConfig();
        EXPECT_THROW(dm.executeWrite(c.sql, c.params), FbError) << c.sql.toStdString();
        EXPECT_FALSE(dm.trConfig.isActive());
        EXPECT_FALSE(dm.qry.isOpen());
        EXPECT_TRUE(dm.DBConfig.isConnected());
    }
    // Only the first row is left. Had the pending row been kept, the list would have a second
    // entry.
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT NAZIV || '=' || VREDNOST FROM PARAMETRI")),
        QStringList {QStringLiteral("custid=K1")});
}

TEST_F(TDM1Test, OpenConfigReopensAfterClose)
{
    // The ids are inserted as 50, 14 and 60, and the last row has KORISTI_SE 0. The query must
    // leave out 60 and put 14 before 50.
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, KORISTI_SE) VALUES (50, '/opt/z.exe', 1)"));
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, KORISTI_SE) VALUES (14, '/opt/l.exe', 1)"));
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, KORISTI_SE) VALUES (60, '/opt/f.exe', 0)"));
    TDM1 dm(db->settings());
    dm.openConfig();
    EXPECT_TRUE(dm.trConfig.isActive());

    dm.DBConfig.close(); // as the run controller does
    EXPECT_FALSE(dm.DBConfig.isConnected());
    // Closing the connection ends its transaction too, so openConfig has to bring both back.
    EXPECT_FALSE(dm.trConfig.isActive());

    dm.openConfig();
    EXPECT_TRUE(dm.DBConfig.isConnected());
    EXPECT_TRUE(dm.trConfig.isActive());
    // The query was not set up again after the close: it keeps its text and runs on the reopened
    // connection.
    dm.qryLocalProgInfo.execute();
    QStringList rows;
    while (dm.qryLocalProgInfo.next())
        rows << QStringLiteral("%1 %2").arg(dm.qryLocalProgInfo.asInteger(0)).arg(dm.qryLocalProgInfo.asText(1));
    EXPECT_EQ(rows, (QStringList {QStringLiteral("14 /opt/l.exe"), QStringLiteral("50 /opt/z.exe")}));
}

TEST_F(TDM1Test, SetServerAndDatabaseClosesOnlyOnAChange)
{
    TDM1 dm(db->settings());
    const ConnectionSettings original = db->settings();
    // Passing the current values again must keep the connection open.
    dm.setServerAndDatabase(original.server, original.database);
    EXPECT_TRUE(dm.DBConfig.isConnected());

    // A different server closes the connection at once, but nothing connects to it until
    // openConfig. The other settings, such as the password, are kept.
    dm.setServerAndDatabase(QStringLiteral("localhost"), original.database);
    EXPECT_FALSE(dm.DBConfig.isConnected());
    EXPECT_EQ(dm.DBConfig.settings().server, QStringLiteral("localhost"));
    EXPECT_EQ(dm.DBConfig.settings().password, original.password);
    dm.openConfig();
    EXPECT_TRUE(dm.DBConfig.isConnected());
}

// Creates its own TestDatabase instead of using the fixture, because it needs a database
// registered under an alias.
TEST(TDM1AliasTest, ConnectsThroughTheConfigKntAlias)
{
    TestDatabase db(TestDatabase::Location::ConfigKntAlias);
    db.exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'Niš-01')"));
    {
        // The inner block destroys the module, and with it the connection, before the database
        // object goes away.
        TDM1 dm(db.settings());
        EXPECT_EQ(dm.DBConfig.connectionString(), QStringLiteral("127.0.0.1:ConfigKNT"));
        EXPECT_EQ(QueryScalar(&dm.DBConfig, QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='custid'"), 0,
                      serbianRegionalSettings()),
            QStringLiteral("Niš-01"));

        // Only the letter case differs: still a change, so the connection closes.
        dm.setServerAndDatabase(QStringLiteral("127.0.0.1"), QStringLiteral("CONFIGKNT"));
        EXPECT_FALSE(dm.DBConfig.isConnected());
        // Firebird on Linux matches alias names case-sensitively: only the registered spelling opens.
        EXPECT_THROW(dm.openConfig(), FbError);
        // The failed open leaves the module usable: once the right spelling is set, the same
        // object connects.
        dm.setServerAndDatabase(QStringLiteral("127.0.0.1"), QStringLiteral("ConfigKNT"));
        dm.openConfig();
        EXPECT_TRUE(dm.trConfig.isActive());
        dm.executeWrite(QStringLiteral("UPDATE PARAMETRI SET VREDNOST=:v WHERE NAZIV='custid'"),
            {{QStringLiteral("v"), QStringLiteral("Niš-02")}});
        // QueryScalar reads in its own transaction, so it sees the new value only because
        // executeWrite has committed it.
        EXPECT_EQ(QueryScalar(&dm.DBConfig, QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='custid'"), 0,
                      serbianRegionalSettings()),
            QStringLiteral("Niš-02"));
    }
}

} // namespace
} // namespace vz::test
