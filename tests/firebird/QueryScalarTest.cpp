/*
 * Checks QueryScalar, which runs a statement on a given connection and returns one field of the
 * first row as text. The set-up fills the tables through db and then opens a separate connection
 * for the calls. A missing row, a NULL, an index past the last field, a failed statement and a
 * null or closed connection all give empty text, so the result alone does not tell a caller which
 * one happened. The last test runs it beside a pending write to show that it works in its own
 * transaction.
 */
#include "DatabaseFixture.h"

#include "common/TestHelpers.h"
#include "config/DM.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <ostream>

namespace vz::test {
namespace {

// A line has at least 61 characters, so 3000 of them make more than 183000 bytes, far above the 64
// KiB the memo test asks for. The numbers make a missing or repeated part visible.
QString memoText()
{
    QString text;
    for (int line = 0; line < 3000; ++line)
        text += QStringLiteral("Nova verzija je dostupna: Čačak, Šabac, Đakovica, Žabalj #%1\r\n").arg(line);
    return text;
}

class QueryScalarTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'KUPAC-7')"));
        // This row exists but holds NULL, while no row at all is stored for autoupd_file_url. The
        // two ways to get empty text are thus tested separately.
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('prazno', NULL)"));
        db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) "
                                "VALUES (50, '/opt/knt/Zovarir.exe', NULL, NULL, 1)"));
        db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) "
                                "VALUES (99, '/opt/knt/dokumenti', '3.1.0.7', :upd, 1)"),
            {{QStringLiteral("upd"), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))}});
        db->exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (1, '1.0.0.0', NULL)"));
        db->exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (2, '2.0.0.0', NULL)"));
        db->exec(QStringLiteral("INSERT INTO web_msgs (status, poruka) VALUES (3, :poruka)"),
            {{QStringLiteral("poruka"), memoText()}});
        connection.setSettings(db->settings());
        connection.open();
    }

    // Uses fixed regional settings, so the expected date texts do not depend on the machine that
    // runs the tests.
    QString scalar(const QString& sql, int fieldIndex = 0)
    {
        return QueryScalar(&connection, sql, fieldIndex, serbianRegionalSettings());
    }

    FbConnection connection;
};

struct ScalarCase {
    // Serves as the test's name in the suite, so it must be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* sql;
    // Counts from zero. It may lie outside the row on purpose, as in the case with index 3 on a
    // single field.
    int fieldIndex;
    QString expected;

    friend void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }
};

class QueryScalarCases : public QueryScalarTest, public ::testing::WithParamInterface<ScalarCase> { };

TEST_P(QueryScalarCases, GivesTheFirstRowsFieldAsText)
{
    const ScalarCase& c = GetParam();
    // QString() on the expected side matches a null and an empty result alike, so these cases do
    // not fix which of the two is returned.
    EXPECT_EQ(scalar(QString::fromUtf8(c.sql), c.fieldIndex), c.expected);
}

// Dates follow the regional settings: 2024-03-05 14:07:09 becomes 5.3.2024 14:07:09, without
// leading zeros in day and month, and a plain DATE gains 00:00:00. Numbers do not follow them and
// keep the decimal point and the column's scale, so 1234.5 gives 1234.50. The last three cases
// would throw FbError through FbStatement, but here they give empty text.
INSTANTIATE_TEST_SUITE_P(Part, QueryScalarCases,
    ::testing::Values(
        ScalarCase {"text", "SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='custid'", 0, QStringLiteral("KUPAC-7")},
        ScalarCase {"no_row", "SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='autoupd_file_url'", 0, QString()},
        ScalarCase {"null_first_field", "SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='prazno'", 0, QString()},
        ScalarCase {"null_version", "SELECT VERZIJA FROM MODUL WHERE ID=50", 0, QString()},
        ScalarCase {"path", "SELECT FAJL FROM MODUL WHERE ID=50", 0, QStringLiteral("/opt/knt/Zovarir.exe")},
        ScalarCase {
            "timestamp_regional", "SELECT LAST_UPD FROM MODUL WHERE ID=99", 0, QStringLiteral("5.3.2024 14:07:09")},
        ScalarCase {"date_regional", "SELECT CAST('2024-12-01' AS DATE) FROM RDB$DATABASE", 0,
            QStringLiteral("1.12.2024 00:00:00")},
        ScalarCase {"integer", "SELECT ID FROM MODUL WHERE ID=99", 0, QStringLiteral("99")},
        ScalarCase {"numeric", "SELECT CAST(1234.5 AS NUMERIC(15,2)) FROM RDB$DATABASE", 0, QStringLiteral("1234.50")},
        ScalarCase {"newest_alias", "SELECT VERSION FROM ALIAS WHERE ID=(SELECT MAX(ID) FROM ALIAS)", 0,
            QStringLiteral("2.0.0.0")},
        ScalarCase {"first_of_many_rows", "SELECT VERSION FROM ALIAS ORDER BY ID DESC", 0, QStringLiteral("2.0.0.0")},
        ScalarCase {"other_field_index", "SELECT ID, VERZIJA FROM MODUL WHERE ID=99", 1, QStringLiteral("3.1.0.7")},
        ScalarCase {"field_index_out_of_range", "SELECT ID FROM MODUL WHERE ID=99", 3, QString()},
        ScalarCase {"missing_table", "SELECT X FROM NEMA_TABELE", 0, QString()},
        ScalarCase {"syntax_error", "SELEKT 1", 0, QString()}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(QueryScalarTest, MemoGivesItsFullText)
{
    const QString expected = memoText();
    // Makes sure the memo is larger than one 64 KiB piece, since a short text would not show
    // whether reading stops too early.
    ASSERT_GT(expected.toUtf8().size(), 64 * 1024);
    const QString read = scalar(QStringLiteral("SELECT poruka FROM web_msgs"));
    EXPECT_EQ(read.size(), expected.size());
    EXPECT_TRUE(read == expected);
}

TEST_F(QueryScalarTest, BlankStatementDoesNotTouchTheConnection)
{
    FbConnection closed;
    closed.setSettings(db->settings());
    // Tabs and line breaks count as blank, just like spaces and a null string.
    for (const QString& sql : {QString(), QStringLiteral("   "), QStringLiteral("\t\r\n")}) {
        EXPECT_EQ(QueryScalar(&closed, sql, 0, serbianRegionalSettings()), QString());
        EXPECT_FALSE(closed.isConnected());
    }
    // A null connection pointer is accepted and also gives empty text.
    EXPECT_EQ(
        QueryScalar(nullptr, QStringLiteral("SELECT 1 FROM RDB$DATABASE"), 0, serbianRegionalSettings()), QString());
}

TEST_F(QueryScalarTest, ClosedConnectionGivesEmptyTextAndStaysClosed)
{
    FbConnection closed;
    closed.setSettings(db->settings());
    // On an open connection this query finds KUPAC-7, so the empty result can only come from the
    // closed connection. QueryScalar does not open it on its own.
    EXPECT_EQ(QueryScalar(&closed, QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='custid'"), 0,
                  serbianRegionalSettings()),
        QString());
    EXPECT_FALSE(closed.isConnected());
}

TEST_F(QueryScalarTest, FailureLeavesTrConfigUntouchedAndReadsOnlyCommittedData)
{
    TDM1 dm(db->settings());
    dm.openConfig();
    dm.qry.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', :v)"));
    dm.qry.setParam(QStringLiteral("v"), QStringLiteral("http://127.0.0.1/upd.ini"));
    dm.qry.execute(); // pending in trConfig

    const RegionalSettings regional = serbianRegionalSettings();
    // The same query runs before and after the commit. It gives empty text while the row is
    // pending and the stored address once it is committed.
    const QString pending = QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV='autoupd_file_url'");
    EXPECT_EQ(QueryScalar(&dm.DBConfig, pending, 0, regional), QString()); // its own transaction
    EXPECT_EQ(QueryScalar(&dm.DBConfig, QStringLiteral("SELECT X FROM NEMA_TABELE"), 0, regional), QString());
    // The failed query ran on the same connection, yet it must neither end nor roll back the
    // transaction of the data module.
    EXPECT_TRUE(dm.trConfig.isActive());

    dm.trConfig.commit(); // the pending write survived the failed query
    EXPECT_EQ(QueryScalar(&dm.DBConfig, pending, 0, regional), QStringLiteral("http://127.0.0.1/upd.ini"));
}

} // namespace
} // namespace vz::test
