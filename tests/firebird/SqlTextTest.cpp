/*
 * The tests check two functions that work on SQL as plain text, with no database behind them.
 * parseNamedParameters turns each :name into a ? and lists the names in the order of the markers;
 * splitSqlScript cuts a script into statements at semicolons. Both have to recognise literals,
 * quoted identifiers and comments, because a colon or semicolon inside one of those is ordinary
 * text.
 */
#include "common/QStringPrinter.h"
#include "config/firebird/NamedParameters.h"
#include "dbsetup/SqlScript.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vz {
namespace {

// One input with the SQL and the names it has to give. The names are in upper case, one for each
// marker, so a name used twice is listed twice: A=:a AND B=:a gives two ? and the names A, A.
struct ParameterCase {
    const char* name;
    const char* sql;
    const char* expectedSql;
    QStringList expectedNames;

    // GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const ParameterCase& c, std::ostream* os) { *os << c.name; }
};

class NamedParametersTest : public ::testing::TestWithParam<ParameterCase> { };

TEST_P(NamedParametersTest, ReplacesNamesOutsideLiteralsAndComments)
{
    const ParameterCase& c = GetParam();
    // The table holds narrow strings, some with letters such as Č and Š, so they are decoded as
    // UTF-8 on both sides of the comparison.
    const NamedParameters parsed = parseNamedParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(parsed.sql, QString::fromUtf8(c.expectedSql));
    EXPECT_EQ(parsed.names, c.expectedNames);
}

// The last argument makes `name` the suffix of the test name, so each has to be unique and made of
// letters, digits and underscores. Where a literal is not closed, the rest of the text belongs to
// it and :x stays; a colon followed by a blank, a digit or a non-ASCII letter stays as well.
INSTANTIATE_TEST_SUITE_P(Cases, NamedParametersTest,
    ::testing::Values(ParameterCase {"no_parameters", "SELECT 1 FROM RDB$DATABASE", "SELECT 1 FROM RDB$DATABASE", {}},
        ParameterCase {"web_msgs_insert",
            "insert into web_msgs (datum_vreme, status, poruka, from_zapid, to_zapid, tip, prioritet)\n"
            "values (:datum_vreme, :status, :poruka, -1, -1, 3, 2)",
            "insert into web_msgs (datum_vreme, status, poruka, from_zapid, to_zapid, tip, prioritet)\n"
            "values (?, ?, ?, -1, -1, 3, 2)",
            {QStringLiteral("DATUM_VREME"), QStringLiteral("STATUS"), QStringLiteral("PORUKA")}},
        ParameterCase {"colon_in_literal", "UPDATE PARAMETRI SET VREDNOST='http://host:8080/a:b' WHERE NAZIV=:Naziv",
            "UPDATE PARAMETRI SET VREDNOST='http://host:8080/a:b' WHERE NAZIV=?", {QStringLiteral("NAZIV")}},
        ParameterCase {"doubled_quote_and_repeated_name", "SELECT 'it''s :no' FROM T WHERE A=:a AND B=:a",
            "SELECT 'it''s :no' FROM T WHERE A=? AND B=?", {QStringLiteral("A"), QStringLiteral("A")}},
        ParameterCase {"quoted_identifier_and_comments",
            "SELECT \"col:x\" FROM T -- :comment\nWHERE /* :block */ X=:x_1$",
            "SELECT \"col:x\" FROM T -- :comment\nWHERE /* :block */ X=?", {QStringLiteral("X_1$")}},
        ParameterCase {"q_literal", "SELECT q'{a:b 'c'}' FROM T WHERE Y=:y", "SELECT q'{a:b 'c'}' FROM T WHERE Y=?",
            {QStringLiteral("Y")}},
        ParameterCase {"non_ascii_name_is_not_a_parameter", "SELECT 'Čačak :ž' FROM T WHERE Š=:šifra",
            "SELECT 'Čačak :ž' FROM T WHERE Š=:šifra", {}},
        ParameterCase {"unterminated_literal", "SELECT a FROM T WHERE a = 'unterminated :x",
            "SELECT a FROM T WHERE a = 'unterminated :x", {}},
        ParameterCase {"lone_colons", "SELECT a, : c, :1 FROM T", "SELECT a, : c, :1 FROM T", {}}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(SqlScriptTest, SplitsAtSemicolonsOutsideLiteralsAndDropsEmptyPieces)
{
    // Three statements are left: the piece between the two semicolons after the INSERT is blank
    // and is dropped, and the last statement ends with the script, not with a semicolon. A comment
    // stays with the statement it stands next to, and the semicolons inside comments, 'a;b' and
    // "B;" cut nothing.
    const QString script = QStringLiteral("-- heading comment\n"
                                          "CREATE TABLE A (X VARCHAR(10) DEFAULT 'a;b');\n"
                                          "\n"
                                          "/* block; comment */\n"
                                          "INSERT INTO A VALUES ('c;d') ; ;\n"
                                          "CREATE TABLE \"B;\" (Y INTEGER)\n"
                                          "-- trailing comment; with a semicolon\n");
    const QStringList statements = splitSqlScript(script);
    // An ASSERT, because the lines below index the list.
    ASSERT_EQ(statements.size(), 3);
    EXPECT_EQ(statements[0], QStringLiteral("-- heading comment\nCREATE TABLE A (X VARCHAR(10) DEFAULT 'a;b')"));
    EXPECT_EQ(statements[1], QStringLiteral("/* block; comment */\nINSERT INTO A VALUES ('c;d')"));
    EXPECT_EQ(statements[2], QStringLiteral("CREATE TABLE \"B;\" (Y INTEGER)\n-- trailing comment; with a semicolon"));
}

TEST(SqlScriptTest, BlankOrCommentOnlyScriptHasNoStatements)
{
    EXPECT_TRUE(splitSqlScript(QString()).isEmpty());
    // Both pieces hold only blanks and comments, so neither is a statement, although a comment
    // next to a real statement is kept.
    EXPECT_TRUE(splitSqlScript(QStringLiteral("  ;\n -- nothing\n/* here */ ;")).isEmpty());
}

} // namespace
} // namespace vz
