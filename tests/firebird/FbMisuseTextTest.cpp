#include "DatabaseFixture.h"

#include "config/firebird/FbError.h"

#include <functional>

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
        try {
            action();
        } catch (const FbError& error) {
            EXPECT_TRUE(error.codes().isEmpty()) << "found by the layer, not by the server";
            return error.message();
        }
        return QStringLiteral("<no error>");
    }

    // A one-row SELECT run on a connection of its own, then `read` on its row.
    void onRow(const QString& sql, const std::function<void(FbStatement&)>& read) const
    {
        FbConnection connection;
        connection.setSettings(db->settings());
        connection.open();
        FbTransaction transaction(connection);
        FbStatement query(connection, transaction);
        query.setSql(sql);
        query.execute();
        ASSERT_TRUE(query.next()) << sql.toStdString();
        read(query);
    }
};

TEST_F(FbMisuseTextTest, TextsAUserCanMeetAreSerbian)
{
    const QString tooLong(40000, u'ž');
    struct Case {
        const char* what;
        std::function<void()> action;
        QString expected;
    };
    const QList<Case> cases {
        {"a statement on a connection that is not open",
            [this] {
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
                connection.close();
                FbTransaction transaction(connection);
                transaction.start();
            },
            QStringLiteral("Veza sa bazom nije otvorena.")},
        {"a connection with no database named",
            [] {
                FbConnection connection;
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
                query.setParam(QStringLiteral("verzija"), tooLong);
                query.execute();
            },
            QStringLiteral("Parametar 1: tekst je duži od 32765 bajtova.")},
        {"a text column holding no number",
            [this] {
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
                onRow(QStringLiteral("SELECT CAST('2026-03-08' AS DATE) AS ID FROM RDB$DATABASE"),
                    [](auto& q) { q.asInteger(0); });
            },
            QStringLiteral("Polje ID (tip DATE) ne može da se pročita kao ceo broj.")},
        {"a number column read as a date",
            [this] { onRow(QStringLiteral("SELECT 7 AS DATUM FROM RDB$DATABASE"), [](auto& q) { q.asDateTime(0); }); },
            QStringLiteral("Polje DATUM (tip INTEGER) ne može da se pročita kao datum.")},
        {"a floating number no integer can hold",
            [this] {
                onRow(QStringLiteral("SELECT CAST(1e300 AS DOUBLE PRECISION) AS ID FROM RDB$DATABASE"),
                    [](auto& q) { q.asInteger(0); });
            },
            QStringLiteral("Polje ID (tip DOUBLE PRECISION) ne može da se pročita kao ceo broj.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messageOf(c.action), c.expected) << c.what;
    }
}

} // namespace
} // namespace vz::test
