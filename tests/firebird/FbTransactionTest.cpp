/*
 * Checks how a transaction starts and ends, and what its end means for other readers and for the
 * statements that use it. The tests create their transactions on the fixture's connection, most of
 * them write through a short-lived statement, and they then read the table through
 * committedColumn, which does not show pending rows. A transaction becomes active by start or by
 * the first execute, and ends by commit, rollback or destruction.
 */
#include "DatabaseFixture.h"

#include "config/firebird/FbError.h"

namespace vz::test {
namespace {

// Holds only the connection. The transactions are local to the tests, so that each test controls
// when its own is destroyed.
class FbTransactionTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        connection.setSettings(db->settings());
        connection.open();
    }

    // The statement is destroyed on return, but its row stays pending in the caller's transaction,
    // and the caller decides whether to keep it.
    void insertParameter(FbTransaction& transaction, const QString& name)
    {
        FbStatement statement(connection, transaction);
        statement.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV) VALUES (:naziv)"));
        statement.setParam(QStringLiteral("naziv"), name);
        statement.execute();
    }

    QStringList committedNames() const
    {
        return committedColumn(QStringLiteral("SELECT NAZIV FROM PARAMETRI ORDER BY NAZIV"));
    }

    FbConnection connection;
};

TEST_F(FbTransactionTest, CommitMakesTheWorkVisibleToOthers)
{
    FbTransaction transaction(connection);
    transaction.start();
    EXPECT_TRUE(transaction.isActive());
    insertParameter(transaction, QStringLiteral("a"));
    // The row has been written but not committed, so a reader outside this transaction must not
    // see it yet.
    EXPECT_TRUE(committedNames().isEmpty());
    transaction.commit();
    EXPECT_FALSE(transaction.isActive());
    EXPECT_EQ(committedNames(), QStringList {QStringLiteral("a")});
}

TEST_F(FbTransactionTest, RollbackDiscardsTheWork)
{
    FbTransaction transaction(connection);
    insertParameter(transaction, QStringLiteral("a")); // execute starts it
    EXPECT_TRUE(transaction.isActive());
    transaction.rollback();
    EXPECT_FALSE(transaction.isActive());
    transaction.rollback(); // nothing to do
    EXPECT_TRUE(committedNames().isEmpty());
}

TEST_F(FbTransactionTest, DestructorRollsBackAnActiveTransaction)
{
    {
        FbTransaction transaction(connection);
        insertParameter(transaction, QStringLiteral("a"));
    }
    // The scope above ended without a commit, so the pending row must be gone.
    EXPECT_TRUE(committedNames().isEmpty());
    // The attachment is fine afterwards.
    FbTransaction next(connection);
    insertParameter(next, QStringLiteral("b"));
    next.commit();
    EXPECT_EQ(committedNames(), QStringList {QStringLiteral("b")});
}

TEST_F(FbTransactionTest, StartTwiceKeepsTheSameTransaction)
{
    FbTransaction transaction(connection);
    transaction.start();
    insertParameter(transaction, QStringLiteral("a"));
    // A second start must change nothing. If it began a new transaction, the commit below would no
    // longer cover the row written before it.
    transaction.start();
    transaction.commit();
    EXPECT_EQ(committedNames(), QStringList {QStringLiteral("a")});
}

TEST_F(FbTransactionTest, MisuseThrows)
{
    FbTransaction transaction(connection);
    // Committing with nothing active is an error, while a rollback in the same state is accepted.
    EXPECT_THROW(transaction.commit(), FbError); // not active

    FbConnection closed;
    closed.setSettings(db->settings());
    FbTransaction onClosed(closed);
    // start does not open the connection by itself, and after the failure the transaction stays
    // inactive.
    EXPECT_THROW(onClosed.start(), FbError);
    EXPECT_FALSE(onClosed.isActive());
}

TEST_F(FbTransactionTest, EndingATransactionClosesItsCursors)
{
    db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV) VALUES ('a')"));
    db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV) VALUES ('b')"));
    FbTransaction transaction(connection);
    FbStatement select(connection, transaction);
    select.setSql(QStringLiteral("SELECT NAZIV FROM PARAMETRI ORDER BY NAZIV"));
    select.execute();
    // Only one of the two rows is fetched, so the cursor is still open when the commit comes.
    ASSERT_TRUE(select.next());
    transaction.commit();
    EXPECT_FALSE(select.isOpen());
    EXPECT_FALSE(select.next());
    EXPECT_THROW(select.asText(0), FbError); // no current row

    select.execute(); // a new transaction, the same prepared statement
    QStringList names;
    while (select.next())
        names << select.asText(0);
    // Both names appear, so the second run starts again from the first row and does not resume
    // after the one already read.
    EXPECT_EQ(names, (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

TEST_F(FbTransactionTest, TransactionMayGoBeforeItsStatement)
{
    // The pointer lets the test destroy the transaction before its statement, the reverse of the
    // usual order. The statement must notice this: it counts as closed, and execute throws instead
    // of using the destroyed object.
    auto transaction = std::make_unique<FbTransaction>(connection);
    FbStatement statement(connection, *transaction);
    statement.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    statement.execute();
    transaction.reset();
    EXPECT_FALSE(statement.isOpen());
    EXPECT_THROW(statement.execute(), FbError);
}

} // namespace
} // namespace vz::test
