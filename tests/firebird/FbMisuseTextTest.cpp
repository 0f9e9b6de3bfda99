/*
 * Each test here holds a table of closures that misuse FbConnection, FbTransaction or FbStatement,
 * and compares the message of the FbError thrown with the exact Serbian text. The closures run in
 * the loop at the end of a test, through messageOf, which turns the exception into a string. The
 * first table mostly gives every case a connection of its own, while the second shares one open
 * connection. Cases about reading a column go through onRow, which brings the statement to its
 * first row before the faulty read.
 */
#include "DatabaseFixture.h"

#include "config/firebird/FbError.h"

#include <QUrl>

#include <functional>
#include <limits>

namespace vz::test {
namespace {

// What the layer itself says about a database, a row or a connection state
// it cannot work with reaches the run log as it is, so it is Serbian like
// every other text there; each case is brought about as the program meets it.
class FbMisuseTextTest : public DatabaseFixture {
protected:
    // The message of the FbError `action` throws; "<no error>" when none.
    static QString messageOf(const std::function<void()>& action)
    {
        // Only FbError is caught, so an exception of another type leaves this function and fails
        // the whole test instead of one case.
        try {
            action();
        } catch (const FbError& error) {
            // An EXPECT, since the ASSERT macros return without a value and do not compile in a
            // function that returns a QString.
            EXPECT_TRUE(error.codes().isEmpty()) << "found by the layer, not by the server";
            return error.message();
        }
        // This text equals no expected message, so a case that throws nothing fails in the
        // comparison and shows why.
        return QStringLiteral("<no error>");
    }

    // A one-row SELECT run on a connection of its own, then `read` on its row.
    void onRow(const QString& sql, const std::function<void(FbStatement&)>& read) const
    {
        // The order of the declarations matters: when `read` throws, the statement is destroyed
        // first, then the transaction, then the connection they were built on.
        FbConnection connection;
        connection.setSettings(db->settings());
        connection.open();
        FbTransaction transaction(connection);
        FbStatement query(connection, transaction);
        query.setSql(sql);
        query.execute();
        // A failed ASSERT leaves only this helper, without an exception, so the case that called
        // it also reports "<no error>".
        ASSERT_TRUE(query.next()) << sql.toStdString();
        read(query);
    }
};

TEST_F(FbMisuseTextTest, TextsAUserCanMeetAreSerbian)
{
    // 'ž' takes two bytes in UTF-8, so this is 80000 bytes, and even counted in characters it is
    // past the 32765 in the expected message. The closure below holds it by reference, so it has
    // to outlive the loop.
    const QString tooLong(40000, u'ž');
    struct Case {
        const char* what;
        std::function<void()> action;
        QString expected;
    };
    const QList<Case> cases {
        {"a statement on a connection that is not open",
            [this] {
                // The settings are valid and only open() is left out, so the message can come from
                // nothing but the missing connection.
                FbConnection connection;
                connection.setSettings(db->settings());
                FbTransaction transaction(connection);
                FbStatement query(connection, transaction);
                query.setSql(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
                query.execute();
            },
            QStringLiteral("Veza sa bazom nije otvorena.")},
        {"a transaction on a connection closed after use",
            [this] {
                FbConnection connection;
                connection.setSettings(db->settings());
                connection.open();
                // The connection did work once; after close() the answer has to be the same as for
                // one never opened.
                connection.close();
                FbTransaction transaction(connection);
                transaction.start();
            },
            QStringLiteral("Veza sa bazom nije otvorena.")},
        {"a connection with no database named",
            [] {
                FbConnection connection;
                // The database name is two blanks rather than an empty string: a name of nothing
                // but blanks counts as none.
                connection.setSettings({QStringLiteral("127.0.0.1"), QStringLiteral("  "), {}, {}});
                connection.open();
            },
            QStringLiteral("Za vezu sa bazom nije zadata baza.")},
        {"a value longer than a column can take",
            [this, &tooLong] {
                FbConnection connection;
                connection.setSettings(db->settings());
                connection.open();
                FbTransaction transaction(connection);
                FbStatement query(connection, transaction);
                query.setSql(QStringLiteral("UPDATE MODUL SET VERZIJA = :verzija WHERE ID = 1"));
                // The message names the parameter by its place, counted from 1, and not as
                // "verzija". Nothing is committed here, so the row would keep its value even if
                // the UPDATE went through.
                query.setParam(QStringLiteral("verzija"), tooLong);
                query.execute();
            },
            QStringLiteral("Parametar 1: tekst je duži od 32765 bajtova.")},
        {"a text column holding no number",
            [this] {
                // Field indexes start at 0. The alias is what the message calls the field, so it
                // is chosen to look like a real column.
                onRow(QStringLiteral("SELECT 'da' AS KORISTI_SE FROM RDB$DATABASE"), [](auto& q) { q.asInteger(0); });
            },
            QStringLiteral("Polje KORISTI_SE: 'da' nije ceo broj.")},
        {"a text column holding no date",
            [this] {
                onRow(QStringLiteral("SELECT 'juče' AS DATUM FROM RDB$DATABASE"), [](auto& q) { q.asDateTime(0); });
            },
            QStringLiteral("Polje DATUM: 'juče' nije datum.")},
        {"a date column read as a number",
            [this] {
                // Here the type alone rules the reading out, so the message names the type; in the
                // two text cases above the type is acceptable and the message quotes the value
                // instead.
                onRow(QStringLiteral("SELECT CAST('2026-03-08' AS DATE) AS ID FROM RDB$DATABASE"),
                    [](auto& q) { q.asInteger(0); });
            },
            QStringLiteral("Polje ID (tip DATE) ne može da se pročita kao ceo broj.")},
        {"a number column read as a date",
            [this] { onRow(QStringLiteral("SELECT 7 AS DATUM FROM RDB$DATABASE"), [](auto& q) { q.asDateTime(0); }); },
            QStringLiteral("Polje DATUM (tip INTEGER) ne može da se pročita kao datum.")},
        {"a floating number no integer can hold",
            [this] {
                // 1e300 is far beyond the 64-bit limit of about 9.2e18. The value is at fault, not
                // the type, yet the expected wording is the one that names the type.
                onRow(QStringLiteral("SELECT CAST(1e300 AS DOUBLE PRECISION) AS ID FROM RDB$DATABASE"),
                    [](auto& q) { q.asInteger(0); });
            },
            QStringLiteral("Polje ID (tip DOUBLE PRECISION) ne može da se pročita kao ceo broj.")},
    };
    for (const Case& c : cases) {
        // An EXPECT, so one wrong text does not hide the cases after it; `what` tells which one
        // failed.
        EXPECT_EQ(messageOf(c.action), c.expected) << c.what;
    }
}

// Those only a defect of our own code leads to would reach the run log the
// same way, so they are Serbian too.
TEST_F(FbMisuseTextTest, TextsOnlyADefectLeadsToAreSerbianToo)
{
    // One open connection serves the whole table. The last case needs it open, because
    // createDatabase() is expected to refuse for that very reason.
    FbConnection connection;
    connection.setSettings(db->settings());
    connection.open();
    // A statement with one marker, and what `use` does with it.
    const auto onStatement = [&](const std::function<void(FbStatement&)>& use) {
        // `use` is captured by copy because the parameter is gone by the time the returned closure
        // runs. The connection is captured by reference and outlives the table.
        return [&connection, use] {
            FbTransaction transaction(connection);
            FbStatement query(connection, transaction);
            query.setSql(QStringLiteral("SELECT ID FROM MODUL WHERE ID = :id"));
            use(query);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> action;
        QString expected;
    };
    const QList<Case> cases {
        {"a parameter the statement lacks", onStatement([](FbStatement& q) { q.setParam(QStringLiteral("naziv"), 1); }),
            QStringLiteral("Upit nema parametar \"naziv\".")},
        {"a value of a type no column takes", onStatement([](FbStatement& q) {
             // The value is one QVariant can carry but the layer does not hand to the database;
             // the message gives the Qt type name.
             q.setParam(QStringLiteral("id"), QUrl(QStringLiteral("http://127.0.0.1/")));
             q.execute();
         }),
            QStringLiteral("Parametar 1: vrednost tipa QUrl ne može da se preda bazi.")},
        {"a number no column holds", onStatement([](FbStatement& q) {
             // The largest unsigned 64-bit number, 18446744073709551615, is about twice the
             // largest signed one, 9223372036854775807.
             q.setParam(QStringLiteral("id"), std::numeric_limits<qulonglong>::max());
             q.execute();
         }),
            QStringLiteral("Parametar 1: broj je prevelik.")},
        {"a field read before the first row", onStatement([](FbStatement& q) {
             q.setParam(QStringLiteral("id"), 1);
             q.execute();
             // execute() alone does not stand on a row; next() has to come first, as in onRow.
             q.asText(0);
         }),
            QStringLiteral("Upit ne stoji ni na jednom redu.")},
        {"a field index past the select list", onStatement([](FbStatement& q) {
             q.setParam(QStringLiteral("id"), 1);
             q.execute();
             // The statement selects ID alone, so 0 is the one valid index. The message repeats
             // the index as passed, without adding 1, unlike the parameter numbers above.
             q.fieldName(3);
         }),
            QStringLiteral("Polje broj 3 ne postoji (upit ima 1 polja).")},
        {"an empty statement",
            [&connection] {
                FbTransaction transaction(connection);
                FbStatement query(connection, transaction);
                query.setSql(QStringLiteral("  "));
                query.execute();
            },
            QStringLiteral("Tekst upita je prazan.")},
        {"a commit with no transaction started",
            [&connection] {
                FbTransaction transaction(connection);
                // start() was not called, and building the FbTransaction does not count as
                // starting it.
                transaction.commit();
            },
            QStringLiteral("Transakcija nije aktivna.")},
        {"a database created on an open connection", [&connection] { connection.createDatabase(); },
            QStringLiteral("Veza sa bazom je već otvorena.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(c.action), c.expected) << c.what;
    }
}

} // namespace
} // namespace vz::test
