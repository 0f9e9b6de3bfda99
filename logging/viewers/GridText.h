#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vz {

// The content of a grid saved in the grid component's plain text format:
// a size line "<columns>,<rows>", then "cw?<column>,<width>" lines and
// "<column>,<row>,<text>" cell lines.
struct GridText {
    int columnCount = 0;
    int rowCount = 0;
    QList<QStringList> rows; // rowCount rows of columnCount cells; row 0 holds the titles
    QMap<int, int> columnWidths; // pixels, by column, from the "cw" lines

    // Empty text outside the grid.
    QString cell(int column, int row) const;

    bool operator==(const GridText&) const = default;
};

struct GridTextParseResult {
    std::optional<GridText> grid; // empty when the text is not in the format
    QString error; // why not
    int errorLine = 0; // 1-based line of the fault; 0 when none
};

// Upper bound of the declared size, so a broken size line cannot exhaust memory.
inline constexpr qint64 MaxGridCells = 1'000'000;

// Pure parser. Lines may end in CR LF, LF or CR; empty lines are skipped.
// Cells and widths outside the declared size are ignored; a later cell
// replaces an earlier one. In a cell text that holds a character 8, the
// characters 9, 8 and 1 stand for CR, LF and NUL. Anything else that does not
// fit the format (no size line, a size below 1x1 or above MaxGridCells, a
// number that is not one, a cell line without its two commas) makes the whole
// text malformed.
GridTextParseResult parseGridText(QStringView text);

} // namespace vz
