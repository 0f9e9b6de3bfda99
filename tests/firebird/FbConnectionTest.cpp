/*
 * Exercises FbConnection against real Firebird databases: opening, closing and reopening, the
 * error texts of failed opens, and what happens to transactions and statements when their
 * connection closes or is destroyed. Tests with the fixture get a fresh database and check stored
 * data through a second connection, which sees committed rows only. The unreachable cases need no
 * database, and the last test uses the embedded engine with a file of its own.
 */
#include "DatabaseFixture.h"

#include "config/firebird/FbError.h"

#include <QTemporaryDir>

#include <ostream>

namespace vz::test {
namespace {

class FbConnectionTest : public DatabaseFixture {
protected:
    // CURRENT_CONNECTION is the engine's number for the attachment, so equal numbers mean the same
    // attachment and different ones a new login. The transaction and statement are local and gone
    // before the caller closes or reopens the connection. EXPECT is used because ASSERT cannot
    // return from a function with a result.
    static qint64 attachmentId(FbConnection& connection)
    {
        FbTransaction transaction(connection);
        FbStatement statement(connection, transaction);
        statement.setSql(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
        statement.execute();
        EXPECT_TRUE(statement.next());
        return statement.asInteger(0);
    }
};

TEST_F(FbConnectionTest, OpensClosesAndReopens)
{
    FbConnection connection;
    connection.setSettings(db->settings());
    EXPECT_FALSE(connection.isConnected());

    connection.open();
    ASSERT_TRUE(connection.isConnected());
    const qint64 first = attachmentId(connection);
    connection.open(); // already open: the same attachment stays
    EXPECT_EQ(attachmentId(connection), first);

    connection.close();
    EXPECT_FALSE(connection.isConnected());
    connection.close(); // closing twice is harmless

    connection.open();
    ASSERT_TRUE(connection.isConnected());
    EXPECT_NE(attachmentId(connection), first);
}

TEST_F(FbConnectionTest, WrongPasswordGivesFirebirdsTextWithoutThePassword)
{
    ConnectionSettings settings = db->settings();
    // The prefix makes the password differ from the right one whatever the test credentials are.
    // The check below then searches the message for the password that was actually sent.
    settings.password = QStringLiteral("wrong-") + settings.password;
    FbConnection connection;
    connection.setSettings(settings);
    try {
        connection.open();
        FAIL() << "open() succeeded with a wrong password";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("user name and password are not defined"))) << e.what();
        EXPECT_FALSE(e.message().contains(settings.password));
    }
    EXPECT_FALSE(connection.isConnected());
}

struct UnreachableCase {
    const char* name;
    QString server;
    QString database; // relative to the test's own folder when it starts with '/'
    const char* expectedText;

    // GoogleTest finds this by argument lookup and prints the case name; without it a failure
    // would show the raw bytes of the struct.
    friend void PrintTo(const UnreachableCase& c, std::ostream* os) { *os << c.name; }
};

class FbConnectionUnreachableTest : public ::testing::TestWithParam<UnreachableCase> { };

TEST_P(FbConnectionUnreachableTest, OpenThrowsWithTheReason)
{
    const UnreachableCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ConnectionSettings settings = TestDatabase::credentials();
    settings.server = c.server;
    // "/missing.fdb" becomes a file name in an existing but empty folder, and "/" becomes the
    // folder itself, which is no database. "NoSuchAliasVz" and the empty name pass through
    // unchanged.
    settings.database = c.database.startsWith(u'/') ? folder.path() + c.database : c.database;

    FbConnection connection;
    connection.setSettings(settings);
    try {
        connection.open();
        FAIL() << "open() succeeded for " << c.name;
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.expectedText))) << e.what();
    }
    EXPECT_FALSE(connection.isConnected());
}

INSTANTIATE_TEST_SUITE_P(Cases, FbConnectionUnreachableTest,
    ::testing::Values(
        UnreachableCase {"missing file", QStringLiteral("127.0.0.1"), QStringLiteral("/missing.fdb"), "missing.fdb"},
        UnreachableCase {"not a database", QStringLiteral("127.0.0.1"), QStringLiteral("/"), "I/O error"},
        UnreachableCase {"no server on the port", QStringLiteral("127.0.0.1/1"), QStringLiteral("/missing.fdb"),
            "Unable to complete network request"},
        UnreachableCase {
            "unknown alias", QStringLiteral("127.0.0.1"), QStringLiteral("NoSuchAliasVz"), "NoSuchAliasVz"},
        UnreachableCase {"no database name", QStringLiteral("127.0.0.1"), QString(), "nije zadata baza"}),
    [](const auto& testInfo) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "missing
        // file" becomes "missing_file".
        QString name = QString::fromUtf8(testInfo.param.name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

TEST_F(FbConnectionTest, CreatesTheSchemaInAUtf8Database)
{
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")),
        QStringList {QStringLiteral("UTF8")});
    // System flag 0 leaves only relations that are not Firebird's own, and the full list is
    // compared, so an added table fails here until it is listed. TRIM removes the padding of the
    // fixed-length name column. The extra parentheses keep the commas inside the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                             "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1")),
        (QStringList {QStringLiteral("ALIAS"), QStringLiteral("MODUL"), QStringLiteral("PARAMETRI"),
            QStringLiteral("WEB_MSGS")}));
}

TEST_F(FbConnectionTest, CloseRollsBackAndStatementsWorkAgainAfterReopen)
{
    FbConnection connection;
    connection.setSettings(db->settings());
    connection.open();
    FbTransaction transaction(connection);
    FbStatement insert(connection, transaction);
    insert.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, 'x')"));
    insert.setParam(QStringLiteral("n"), QStringLiteral("a"));
    insert.execute();
    FbStatement select(connection, transaction);
    select.setSql(QStringLiteral("SELECT NAZIV FROM PARAMETRI"));
    select.execute();
    // The select shares the insert's transaction and so sees the uncommitted row. It also leaves a
    // cursor open, which close() then has to deal with.
    ASSERT_TRUE(select.next());

    connection.close();
    EXPECT_FALSE(transaction.isActive());
    EXPECT_FALSE(select.isOpen());
    EXPECT_EQ(countRows(QStringLiteral("PARAMETRI")), 0);

    connection.open();
    // Only the parameter is set again; the SQL text given before the close is still held by the
    // statement.
    insert.setParam(QStringLiteral("n"), QStringLiteral("b"));
    insert.execute(); // prepared again on the new attachment, transaction started again
    EXPECT_TRUE(transaction.isActive());
    transaction.commit();
    // The commit covers the new transaction alone. If "a" had survived the close, it would be
    // listed beside "b".
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT NAZIV FROM PARAMETRI")), QStringList {QStringLiteral("b")});
}

TEST_F(FbConnectionTest, ConnectionMayGoBeforeItsTransactionAndStatement)
{
    // Held by pointer so that it can be destroyed first; as a plain local it would outlive the
    // transaction and statement declared after it.
    auto connection = std::make_unique<FbConnection>();
    connection->setSettings(db->settings());
    connection->open();
    FbTransaction transaction(*connection);
    FbStatement statement(*connection, transaction);
    statement.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    statement.execute();
    connection.reset();
    EXPECT_FALSE(transaction.isActive());
    // Both objects must notice that their connection is gone and throw FbError instead of using
    // it. Their destructors also run without it when the test ends.
    EXPECT_THROW(transaction.start(), FbError);
    EXPECT_THROW(statement.execute(), FbError);
}

TEST(FbEmbeddedTest, EmbeddedEngineCreatesAndOpensAFile)
{
    // Declared before the connection, so it is destroyed after it and the file is not dropped
    // under an open attachment.
    TestDatabase db(TestDatabase::Location::EmbeddedTempFile);
    ASSERT_TRUE(db.settings().server.isEmpty());
    db.exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', :v)"),
        {{QStringLiteral("v"), QStringLiteral("Šabac")}});

    FbConnection connection;
    connection.setSettings(db.settings());
    connection.open();
    FbTransaction transaction(connection);
    FbStatement statement(connection, transaction);
    // No network protocol: the engine runs in this process, not behind the server.
    statement.setSql(QStringLiteral("SELECT VREDNOST, RDB$GET_CONTEXT('SYSTEM', 'NETWORK_PROTOCOL') "
                                    "FROM PARAMETRI WHERE NAZIV='custid'"));
    statement.execute();
    ASSERT_TRUE(statement.next());
    // "Š" takes two bytes in UTF-8, so this also checks that text outside ASCII survives the
    // parameter, the storage and the read.
    EXPECT_EQ(statement.asText(0), QStringLiteral("Šabac"));
    EXPECT_TRUE(statement.isNull(1)) << statement.asText(1).toStdString();
}

} // namespace
} // namespace vz::test
