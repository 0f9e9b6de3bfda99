/*
 * Pins the text format of a grid as parseGridText reads it: a first line "columns,rows", then cell
 * lines "column,row,text" and width lines starting with cw. One table checks well-formed texts
 * through a single cell each, another feeds broken data files through decodeLogText and expects an
 * error with its line number. Positions that are numbers but lie outside the grid are dropped;
 * positions that are not numbers make the whole text malformed.
 */
#include "logging/viewers/GridText.h"

#include "common/TestHelpers.h"
#include "logging/viewers/LogText.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// columns and rows are the size the parser must report; column and row pick the one cell to
// compare, counted from zero.
struct CellCase {
    const char* name;
    QString text;
    int columns;
    int rows;
    int column;
    int row;
    QString expected;
};

class GridTextCells : public ::testing::TestWithParam<CellCase> { };

TEST_P(GridTextCells, ReadsTheCell)
{
    const CellCase& c = GetParam();
    const GridTextParseResult result = parseGridText(c.text);
    // Must stop here on failure, as the lines below dereference the grid.
    ASSERT_TRUE(result.grid) << result.error.toStdString() << " at line " << result.errorLine;
    EXPECT_EQ(result.grid->columnCount, c.columns);
    EXPECT_EQ(result.grid->rowCount, c.rows);
    // Rows are filled up to the full size whatever the text names: "7,3" with two cells still
    // gives 3 rows of 7 strings.
    ASSERT_EQ(result.grid->rows.size(), c.rows);
    for (const QStringList& row : result.grid->rows) {
        EXPECT_EQ(row.size(), c.columns);
    }
    EXPECT_EQ(result.grid->cell(c.column, c.row), c.expected);
}

// Character 8 both stands for a line feed and switches the escapes on. With it present, 9 reads as
// a carriage return and 1 as a null character, so a 9 8 b 1 c becomes a CR LF b NUL c. Without an
// 8 in the text, 9 and 1 stay as they are.
const QChar Cr(13), Lf(10), Nul(0), Eight(8), Nine(9), One(1);

// Only the first two commas of a cell line separate, so "2,1,a, b,c" holds the text "a, b,c".
// Blanks are trimmed around the numbers but kept in the text. In a "2,2" grid column 2 is already
// outside, as the last one is 1.
INSTANTIATE_TEST_SUITE_P(Format, GridTextCells,
    ::testing::Values(CellCase {"Minimal", QStringLiteral("1,1\r\n0,0,X"), 1, 1, 0, 0, QStringLiteral("X")},
        CellCase {
            "CrLfLines", QStringLiteral("7,3\r\n0,0,Vreme\r\n2,1,Poruka\r\n"), 7, 3, 2, 1, QStringLiteral("Poruka")},
        CellCase {"LfLines", QStringLiteral("7,3\n0,0,Vreme\n2,1,Poruka\n"), 7, 3, 2, 1, QStringLiteral("Poruka")},
        CellCase {"CrLines", QStringLiteral("7,3\r0,0,Vreme\r2,1,Poruka\r"), 7, 3, 2, 1, QStringLiteral("Poruka")},
        CellCase {"CommasStayInTheText", QStringLiteral("3,2\r\n2,1,a, b,c"), 3, 2, 2, 1, QStringLiteral("a, b,c")},
        CellCase {"BlanksStayInTheText", QStringLiteral("3,2\r\n2,1,  x "), 3, 2, 2, 1, QStringLiteral("  x ")},
        CellCase {"EmptyText", QStringLiteral("3,2\r\n2,1,"), 3, 2, 2, 1, QString()},
        CellCase {"EscapesWithMarker",
            QStringLiteral("3,2\r\n2,1,a") + Nine + Eight + QStringLiteral("b") + One + QStringLiteral("c"), 3, 2, 2, 1,
            QStringLiteral("a") + Cr + Lf + QStringLiteral("b") + Nul + QStringLiteral("c")},
        CellCase {"NoMarkerNoEscapes", QStringLiteral("3,2\r\n2,1,a") + Nine + QStringLiteral("b") + One, 3, 2, 2, 1,
            QStringLiteral("a") + Nine + QStringLiteral("b") + One},
        CellCase {"LaterCellWins", QStringLiteral("3,2\r\n2,1,prvi\r\n2,1,drugi"), 3, 2, 2, 1, QStringLiteral("drugi")},
        CellCase {"EmptyLinesSkipped", QStringLiteral("3,2\r\n\r\n2,1,x\r\n\r\n"), 3, 2, 2, 1, QStringLiteral("x")},
        CellCase {"SpacesAroundNumbers", QStringLiteral(" 3 , 2 \r\n 2 , 1 ,x"), 3, 2, 2, 1, QStringLiteral("x")},
        CellCase {"ColumnOutsideIgnored", QStringLiteral("2,2\r\n2,1,x\r\n1,1,in"), 2, 2, 1, 1, QStringLiteral("in")},
        CellCase {"RowOutsideIgnored", QStringLiteral("2,2\r\n1,2,x"), 2, 2, 1, 1, QString()},
        CellCase {"NegativePositionIgnored", QStringLiteral("2,2\r\n-1,0,x\r\n0,-1,y\r\n0,0,z"), 2, 2, 0, 0,
            QStringLiteral("z")}),
    [](const ::testing::TestParamInfo<CellCase>& tested) { return std::string(tested.param.name); });

TEST(GridText, CellsOutsideTheSizeLeaveNoTrace)
{
    const GridTextParseResult result = parseGridText(QStringLiteral("2,2\r\n2,0,x\r\n0,2,y\r\n-1,0,z\r\n5,5,w"));
    ASSERT_TRUE(result.grid);
    // Comparing all rows shows that cells just past the edge, such as 2,0 and 0,2, neither enlarge
    // the grid nor land in another cell.
    EXPECT_EQ(result.grid->rows, (QList<QStringList> {QStringList(2), QStringList(2)}));
    EXPECT_EQ(result.grid->cell(2, 0), QString()) << "outside reads as empty";
}

TEST(GridText, ColumnWidthLines)
{
    // The character after cw is not part of the number, be it a blank or an X: "cwX2,152" sets
    // column 2. Columns 5 and -1 are outside the three columns and leave no entry.
    const GridTextParseResult result
        = parseGridText(QStringLiteral("3,1\r\ncw 0,20\r\ncwX2,152\r\ncw 5,99\r\ncw -1,7\r\ncw 1, 101"));
    ASSERT_TRUE(result.grid) << result.error.toStdString();
    EXPECT_EQ(result.grid->columnWidths, (QMap<int, int> {{0, 20}, {1, 101}, {2, 152}}));
}

struct BrokenCase {
    const char* file;
    int errorLine;
};

class GridTextBroken : public ::testing::TestWithParam<BrokenCase> { };

TEST_P(GridTextBroken, IsMalformedAtTheLine)
{
    const QString path = test::testDataPath(QStringLiteral("logviewers/") + QString::fromLatin1(GetParam().file));
    const QByteArray bytes = test::readAll(path);
    const GridTextParseResult result = parseGridText(decodeLogText(bytes));
    EXPECT_FALSE(result.grid);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_EQ(result.errorLine, GetParam().errorLine) << result.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DataFiles, GridTextBroken,
    ::testing::Values(BrokenCase {"empty.txt", 1}, BrokenCase {"no_size_line.txt", 1},
        BrokenCase {"size_not_numbers.txt", 1}, BrokenCase {"size_without_comma.txt", 1},
        BrokenCase {"size_zero.txt", 1}, BrokenCase {"size_negative.txt", 1}, BrokenCase {"size_too_large.txt", 1},
        BrokenCase {"cell_without_commas.txt", 3}, BrokenCase {"cell_position_not_number.txt", 3},
        BrokenCase {"width_not_number.txt", 2}, BrokenCase {"binary.txt", 1}),
    [](const ::testing::TestParamInfo<BrokenCase>& tested) {
        std::string name = tested.param.file;
        // Test names may not contain a dot, so empty.txt becomes empty.
        return name.substr(0, name.find('.'));
    });

// A size line alone is a complete grid. 1000 by 1000 is the largest size accepted; one more row is
// refused.
TEST(GridText, LargestAllowedSizeParses)
{
    const GridTextParseResult atLimit = parseGridText(QStringLiteral("1000,1000"));
    ASSERT_TRUE(atLimit.grid);
    EXPECT_EQ(atLimit.grid->rows.size(), 1000);
    EXPECT_FALSE(parseGridText(QStringLiteral("1000,1001")).grid);
}

} // namespace
} // namespace vz
