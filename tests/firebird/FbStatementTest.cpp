/*
 * Runs SQL statements against a Firebird database and checks how parameters are bound, how column
 * values are read, when a cursor ends and how errors come back. The fixture opens one connection
 * and ties a transaction and a query to it. The tests drive the query along one path: set the
 * text, bind values, execute, step with next, then read fields by index. Writes stay in that
 * transaction until a test commits it, so the tests that look at stored rows through
 * committedColumn or countRows commit first. A table of one-expression SELECTs runs on the same
 * fixture and pins how column types convert to text and to integer.
 */
#include "DatabaseFixture.h"

#include "config/firebird/FbError.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <optional>
#include <ostream>

namespace vz::test {
namespace {

// Gives each test an open connection but no running transaction. The tests never call start; the
// first execute starts the transaction for them.
class FbStatementTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        // The settings come from db, which belongs to the base fixture, so the base set-up has to
        // run before they are read.
        DatabaseFixture::SetUp();
        connection.setSettings(db->settings());
        connection.open();
    }

    // Runs a one-row SELECT and leaves the statement on that row.
    void selectRow(const QString& sql)
    {
        query.setSql(sql);
        query.execute();
        // ASSERT_TRUE returns from this helper only, not from the test that called it. If the
        // SELECT finds no row, the caller carries on and its own reads fail as well.
        ASSERT_TRUE(query.next()) << sql.toStdString();
    }

    // The order of these three matters. Each is built from the ones above it, and C++ destroys
    // members in reverse order, so the query goes before its transaction and the transaction
    // before its connection.
    FbConnection connection;
    FbTransaction transaction {connection};
    FbStatement query {connection, transaction};
};

// Builds numbered lines whose letters take two bytes in UTF-8 and whose quotes and dash take
// three. The number in each line makes a lost or swapped part show up when the text is compared.
QString longSerbianText()
{
    QString text;
    // The limit is in UTF-8 bytes, not in QString characters. It is tested before each append, so
    // the text ends with a whole line and is always longer than 71680 bytes.
    for (int line = 0; text.toUtf8().size() <= 70 * 1024; ++line)
        text += QStringLiteral("Red %1: ažuriranje šđžčć ŠĐŽČĆ „navodnici“ — kraj\r\n").arg(line);
    return text;
}

// The text has three placeholders but two names, as :NAZIV comes back inside the concatenation and
// must take the same value as :Naziv. With n and v bound, the row holds n and v/n, which the last
// SELECT joins to n=v/n. The values are set in reverse order, in another letter case and once with
// the leading colon.
TEST_F(FbStatementTest, NamedParametersBindByNameInAnyOrderAndCase)
{
    query.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:Naziv, :vrednost || '/' || :NAZIV)"));
    query.setParam(QStringLiteral("VREDNOST"), QStringLiteral("v"));
    query.setParam(QStringLiteral(":naziv"), QStringLiteral("n"));
    query.execute();
    transaction.commit();
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT NAZIV || '=' || VREDNOST FROM PARAMETRI")),
        QStringList {QStringLiteral("n=v/n")});
}

// Setting verzija must throw because the only :verzija stands inside quotes. The failed call must
// not spoil the statement: the same text then takes naziv, runs, and stores the literal with its
// colons unchanged.
TEST_F(FbStatementTest, ColonInsideALiteralIsNotAParameter)
{
    query.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) "
                                "VALUES (:naziv, 'http://127.0.0.1:8080/upd/:verzija.ini')"));
    EXPECT_THROW(query.setParam(QStringLiteral("verzija"), QStringLiteral("x")), FbError);
    query.setParam(QStringLiteral("naziv"), QStringLiteral("autoupd_file_url"));
    query.execute();
    transaction.commit();
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT VREDNOST FROM PARAMETRI")),
        QStringList {QStringLiteral("http://127.0.0.1:8080/upd/:verzija.ini")});
}

// Binds strings that would change the meaning of the statement if they were pasted into it. They
// are stored under p0 to p3, so ordering by NAZIV gives them back in list order, and with the
// custid row the table must hold five rows. A DELETE that really ran would show in that count.
TEST_F(FbStatementTest, ValuesAreDataNeverStatementText)
{
    db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'K1')"));
    const QStringList hostile {QStringLiteral("O'Brien"), QStringLiteral("x'); DELETE FROM PARAMETRI; --"),
        QStringLiteral("' OR '1'='1"), QStringLiteral(":naziv")};
    query.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:naziv, :vrednost)"));
    // The statement text is set once and executed four times; only the two values change between
    // the runs.
    for (int i = 0; i < hostile.size(); ++i) {
        query.setParam(QStringLiteral("naziv"), QStringLiteral("p%1").arg(i));
        query.setParam(QStringLiteral("vrednost"), hostile[i]);
        query.execute();
    }
    transaction.commit();
    EXPECT_EQ(committedColumn(QStringLiteral("SELECT VREDNOST FROM PARAMETRI WHERE NAZIV STARTING WITH 'p' "
                                             "ORDER BY NAZIV")),
        hostile);
    EXPECT_EQ(countRows(QStringLiteral("PARAMETRI")), 5);

    // Also as a search value: matches only the exact text.
    query.setSql(QStringLiteral("SELECT COUNT(*) FROM PARAMETRI WHERE VREDNOST = :v"));
    // Row p2 alone holds this text. Pasted between quotes, it would make the condition true for
    // all five rows, so a count of 1 shows it was compared as a value.
    query.setParam(QStringLiteral("v"), QStringLiteral("' OR '1'='1"));
    query.execute();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.asInteger(0), 1);
}

// A column can become NULL in three ways here: from an empty QVariant, from an invalid QDateTime,
// or from a parameter that was never set. Leaving a parameter out is therefore not an error,
// unlike naming one that is not in the text.
TEST_F(FbStatementTest, NullParameters)
{
    query.setSql(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) "
                                "VALUES (:id, :fajl, :verzija, :last_upd, :koristi)"));
    query.setParam(QStringLiteral("id"), 1);
    query.setParam(QStringLiteral("fajl"), QVariant());
    query.setParam(QStringLiteral("last_upd"), QDateTime()); // an invalid date is NULL too
    query.setParam(QStringLiteral("koristi"), QVariant());
    // VERZIJA never set: NULL
    query.execute();
    transaction.commit();

    // The commit ended the first transaction. Executing this SELECT starts the next one on the
    // same transaction object.
    selectRow(QStringLiteral("SELECT FAJL, VERZIJA, LAST_UPD, KORISTI_SE FROM MODUL WHERE ID=1"));
    for (int i = 0; i < 4; ++i) {
        // isNull is the check that proves NULL. The two reads below would also pass for an empty
        // string and for a real 0, because a QString compares equal to QString() when it is merely
        // empty.
        EXPECT_TRUE(query.isNull(i)) << i;
        EXPECT_EQ(query.asText(i), QString()) << i;
        EXPECT_EQ(query.asInteger(i), 0) << i;
    }
    EXPECT_FALSE(query.asDateTime(2).isValid());
}

// Names are checked when a value is set, not at execute. After the second setSql even naziv is
// refused, so a value meant for the old text cannot slip into the new one.
TEST_F(FbStatementTest, UnknownParameterNameThrows)
{
    query.setSql(QStringLiteral("SELECT NAZIV FROM PARAMETRI WHERE NAZIV=:naziv"));
    EXPECT_THROW(query.setParam(QStringLiteral("vrednost"), 1), FbError);
    query.setParam(QStringLiteral("naziv"), QStringLiteral("x"));
    // A new text forgets the old names.
    query.setSql(QStringLiteral("SELECT NAZIV FROM PARAMETRI"));
    EXPECT_THROW(query.setParam(QStringLiteral("naziv"), QStringLiteral("x")), FbError);
}

TEST_F(FbStatementTest, ParameterTypesReachTheirColumns)
{
    // The 250 milliseconds show that the fraction survives both binding and reading. As text it
    // appears as .250, while a timestamp on a whole second is read without any fraction.
    const QDateTime stamp(QDate(2024, 3, 5), QTime(14, 7, 9, 250));
    query.setSql(QStringLiteral("INSERT INTO web_msgs (datum_vreme, status, poruka, from_zapid, to_zapid, tip, "
                                "prioritet) VALUES (:datum_vreme, :status, :poruka, :from_zapid, -1, 3, 2)"));
    query.setParam(QStringLiteral("datum_vreme"), stamp);
    query.setParam(QStringLiteral("status"), 3);
    query.setParam(QStringLiteral("poruka"), QStringLiteral("Nova verzija je dostupna."));
    query.setParam(QStringLiteral("from_zapid"), qint64(-1));
    query.execute();
    transaction.commit();

    selectRow(QStringLiteral("SELECT datum_vreme, status, poruka, from_zapid, tip FROM web_msgs"));
    EXPECT_EQ(query.asDateTime(0), stamp);
    EXPECT_EQ(query.asText(0), QStringLiteral("2024-03-05T14:07:09.250"));
    EXPECT_EQ(query.asInteger(1), 3);
    EXPECT_EQ(query.asText(2), QStringLiteral("Nova verzija je dostupna."));
    EXPECT_EQ(query.asInteger(3), -1);
    EXPECT_EQ(query.asText(4), QStringLiteral("3"));

    // A bare placeholder in a select list has no type of its own, so the CAST around it gives the
    // server one. The values then go through a conversion each way, such as the int 42, which is
    // sent to a VARCHAR and read back as a number.
    query.setSql(QStringLiteral("SELECT CAST(:d AS DATE), CAST(:x AS DOUBLE PRECISION), CAST(:b AS BIGINT), "
                                "CAST(:t AS VARCHAR(30)) FROM RDB$DATABASE"));
    query.setParam(QStringLiteral("d"), QDate(2023, 12, 31));
    query.setParam(QStringLiteral("x"), 2.5);
    // 9000000000 does not fit in 32 bits, so passing it through an int on the way in or out would
    // change it.
    query.setParam(QStringLiteral("b"), qint64(9000000000LL));
    query.setParam(QStringLiteral("t"), 42);
    query.execute();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.asText(0), QStringLiteral("2023-12-31"));
    // A DATE has no time of day and is read as midnight.
    EXPECT_EQ(query.asDateTime(0), QDateTime(QDate(2023, 12, 31), QTime(0, 0)));
    EXPECT_EQ(query.asText(1), QStringLiteral("2.5"));
    EXPECT_EQ(query.asInteger(2), 9000000000LL);
    EXPECT_EQ(query.asInteger(3), 42);
}

// One row of the type table: an expression to select and what the text read and the integer read
// must give for it.
struct FieldCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    const char* expression;
    QString text;
    std::optional<qint64> integer; // nullopt: asInteger throws

    // GoogleTest finds this function by argument-dependent lookup and shows the SQL expression in
    // its output instead of the raw bytes of the struct.
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.expression; }
};

// Adds the case to the statement fixture. The TEST_F tests of the base class are not run again for
// each case.
class FbFieldTest : public FbStatementTest, public ::testing::WithParamInterface<FieldCase> { };

TEST_P(FbFieldTest, ReadsAsTextAndInteger)
{
    const FieldCase& c = GetParam();
    selectRow(QStringLiteral("SELECT ") + QString::fromUtf8(c.expression) + QStringLiteral(" FROM RDB$DATABASE"));
    // The same field is read as text first and as an integer afterwards, so one read must not use
    // the value up. For the text_blob case this means reading one blob twice.
    EXPECT_EQ(query.asText(0), c.text);
    // A value that is no number must throw instead of quietly giving 0. NULL is the exception: its
    // case carries 0, not an empty optional.
    if (c.integer)
        EXPECT_EQ(query.asInteger(0), *c.integer);
    else
        EXPECT_THROW(query.asInteger(0), FbError);
}

INSTANTIATE_TEST_SUITE_P(Types, FbFieldTest,
    ::testing::Values(FieldCase {"smallint", "CAST(7 AS SMALLINT)", QStringLiteral("7"), 7},
        FieldCase {"integer", "CAST(-123456 AS INTEGER)", QStringLiteral("-123456"), -123456},
        FieldCase {"bigint", "CAST(9000000000 AS BIGINT)", QStringLiteral("9000000000"), 9000000000LL},
        FieldCase {"numeric", "CAST(12.5 AS NUMERIC(9,2))", QStringLiteral("12.50"), 13},
        FieldCase {"negative_numeric", "CAST(-0.05 AS NUMERIC(18,3))", QStringLiteral("-0.050"), 0},
        FieldCase {"double", "CAST(2.25 AS DOUBLE PRECISION)", QStringLiteral("2.25"), 2},
        FieldCase {"varchar_number", "CAST('  42 ' AS VARCHAR(10))", QStringLiteral("  42 "), 42},
        FieldCase {"char_padded", "CAST('ab' AS CHAR(5))", QStringLiteral("ab"), std::nullopt},
        FieldCase {"literal_utf8", "'Čačak'", QStringLiteral("Čačak"), std::nullopt},
        FieldCase {"boolean", "TRUE", QStringLiteral("True"), 1},
        FieldCase {"timestamp", "CAST('2024-03-05 14:07:09' AS TIMESTAMP)", QStringLiteral("2024-03-05T14:07:09"),
            std::nullopt},
        FieldCase {"time", "CAST('10:20:30' AS TIME)", QStringLiteral("10:20:30"), std::nullopt},
        FieldCase {"text_blob", "CAST('123' AS BLOB SUB_TYPE TEXT)", QStringLiteral("123"), 123},
        FieldCase {"null", "CAST(NULL AS INTEGER)", QString(), 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(FbStatementTest, DateTimeReads)
{
    selectRow(QStringLiteral("SELECT CAST('2024-03-05 14:07:09.5' AS TIMESTAMP), CAST('2024-03-05' AS DATE), "
                             "'2024-03-06T01:02:03', 'not a date', 5 FROM RDB$DATABASE"));
    EXPECT_EQ(query.asDateTime(0), QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 500)));
    // Comparing two QDateTime values compares moments, so on a machine set to UTC a UTC value
    // would pass the line above. The time spec is therefore checked on its own.
    EXPECT_EQ(query.asDateTime(0).timeSpec(), Qt::LocalTime);
    EXPECT_EQ(query.asDateTime(1), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_TRUE(query.isDateTime(0));
    EXPECT_TRUE(query.isDateTime(1));
    // isDateTime tells the type of the column, not whether its content can be read as a date.
    // Field 2 is text, so it gives false, yet asDateTime parses it.
    EXPECT_FALSE(query.isDateTime(2));
    EXPECT_EQ(query.asDateTime(2), QDateTime(QDate(2024, 3, 6), QTime(1, 2, 3)));
    // Text that is no date and a plain number both throw. An invalid QDateTime is what NULL gives,
    // so the two outcomes stay apart.
    EXPECT_THROW(query.asDateTime(3), FbError);
    EXPECT_THROW(query.asDateTime(4), FbError);
}

// One Firebird blob segment holds at most 65535 bytes, so a text of this length cannot be written
// or read in a single segment.
TEST_F(FbStatementTest, LongSerbianBlobTextRoundTrips)
{
    const QString text = longSerbianText();
    // Guards the test itself: with a shorter text it would still pass but no longer cover the
    // case.
    ASSERT_GT(text.toUtf8().size(), 64 * 1024);
    db->exec(QStringLiteral("INSERT INTO web_msgs (status, poruka) VALUES (1, :poruka)"),
        {{QStringLiteral("poruka"), text}});

    selectRow(QStringLiteral("SELECT poruka, status FROM web_msgs"));
    EXPECT_TRUE(query.isBlob(0));
    EXPECT_FALSE(query.isBlob(1));
    const QString read = query.asText(0);
    // The sizes are compared first because two numbers are easy to read in a failure. The full
    // comparison uses EXPECT_TRUE so that two texts of over 70 KiB are not printed.
    EXPECT_EQ(read.size(), text.size());
    EXPECT_TRUE(read == text);
}

// Setting the value succeeds and the error comes at execute. The same text is accepted for a blob
// column in the test above, so the target column decides. A Firebird VARCHAR holds at most 32765
// bytes, less than half of this text.
TEST_F(FbStatementTest, TextLongerThanAVarcharIsRefusedBeforeTheServer)
{
    query.setSql(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('a', :v)"));
    query.setParam(QStringLiteral("v"), longSerbianText());
    EXPECT_THROW(query.execute(), FbError);
}

// Firebird turns unquoted names into upper case, so Fajl comes back as FAJL, while a quoted name
// keeps its spelling. fieldIndex ignores case for both kinds.
TEST_F(FbStatementTest, FieldNamesAndIndexes)
{
    selectRow(QStringLiteral("SELECT 1 AS ID, 'x' AS Fajl, 2 AS \"mixed Case\" FROM RDB$DATABASE"));
    ASSERT_EQ(query.fieldCount(), 3);
    EXPECT_EQ(query.fieldName(0), QStringLiteral("ID"));
    EXPECT_EQ(query.fieldName(1), QStringLiteral("FAJL"));
    EXPECT_EQ(query.fieldIndex(QStringLiteral("fajl")), 1);
    EXPECT_EQ(query.fieldIndex(QStringLiteral("MIXED CASE")), 2);
    // An unknown name gives -1 and does not throw. An index outside the row does throw, so a -1
    // passed on unchecked to asText fails there.
    EXPECT_EQ(query.fieldIndex(QStringLiteral("verzija")), -1);
    EXPECT_THROW(query.fieldName(3), FbError);
    EXPECT_THROW(query.asText(-1), FbError);
    EXPECT_THROW(query.isNull(3), FbError);
}

TEST_F(FbStatementTest, RowsComeInOrderAndEndCleanly)
{
    // The ids go in out of order, so the sorted result must come from ORDER BY and not from the
    // order of insertion.
    for (int id : {30, 10, 20})
        db->exec(QStringLiteral("INSERT INTO MODUL (ID, KORISTI_SE) VALUES (:id, 1)"), {{QStringLiteral("id"), id}});
    query.setSql(QStringLiteral("SELECT ID FROM MODUL ORDER BY ID"));
    query.execute();
    QList<qint64> ids;
    while (query.next())
        ids << query.asInteger(0);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(ids, (QList<qint64> {10, 20, 30}));
    // The next call that finds no more rows also closes the cursor. Calling it once more is
    // allowed and gives false again, but reading a field throws because there is no current row.
    EXPECT_FALSE(query.isOpen());
    EXPECT_FALSE(query.next());
    EXPECT_THROW(query.asInteger(0), FbError);

    // Executing again reruns the same text; a closed statement keeps it.
    query.close();
    EXPECT_EQ(query.sql(), QStringLiteral("SELECT ID FROM MODUL ORDER BY ID"));
    query.execute();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.asInteger(0), 10);
}

// setSql accepts the unknown table, and the error appears only at execute. It must carry the
// server's own message, including the name of the table.
TEST_F(FbStatementTest, ServerErrorsCarryFirebirdsText)
{
    query.setSql(QStringLiteral("SELECT X FROM NEMA_TABELE"));
    try {
        query.execute();
        // FAIL records the failure and returns from the test. It throws no FbError, so the handler
        // below does not catch it.
        FAIL() << "a missing table was not reported";
    } catch (const FbError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Table unknown"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("NEMA_TABELE"))) << e.what();
    }
    // Executing a blank text throws here, whereas QueryScalar answers a blank statement with empty
    // text.
    query.setSql(QStringLiteral("   "));
    EXPECT_THROW(query.execute(), FbError);
}

// The returned row is read like a cursor with one row: next gives true once and then false, so
// callers need no separate way to fetch it.
TEST_F(FbStatementTest, ReturningGivesItsRowThroughNext)
{
    query.setSql(QStringLiteral("INSERT INTO MODUL (ID, FAJL) VALUES (:id, :fajl) RETURNING ID, FAJL"));
    query.setParam(QStringLiteral("id"), 14);
    query.setParam(QStringLiteral("fajl"), QStringLiteral("/opt/knt/Listograf.exe"));
    query.execute();
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.asInteger(0), 14);
    EXPECT_EQ(query.asText(1), QStringLiteral("/opt/knt/Listograf.exe"));
    EXPECT_FALSE(query.next());
}

TEST_F(FbStatementTest, DdlWithColonsRunsWithParamCheckOff)
{
    query.setParamCheck(false);
    query.setSql(QStringLiteral("CREATE TABLE T1 (A VARCHAR(20) DEFAULT 'x:y')"));
    query.execute();
    // Firebird makes a new table usable for inserts only after the statement that created it is
    // committed, so the INSERT needs this commit first.
    transaction.commit();
    query.setParamCheck(true);
    query.setSql(QStringLiteral("INSERT INTO T1 DEFAULT VALUES RETURNING A"));
    query.execute();
    ASSERT_TRUE(query.next());
    // The default comes back as x:y, which shows that the colon reached the server unchanged.
    EXPECT_EQ(query.asText(0), QStringLiteral("x:y"));
}

} // namespace
} // namespace vz::test
