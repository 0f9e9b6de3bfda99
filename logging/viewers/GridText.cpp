/*
 * Parses a saved grid from text into a GridText, or reports the first fault with its line.
 * parseGridText() splits the text into lines, takes the size from the first, allocates the full
 * grid, and then lets the remaining lines fill in widths and cells. Positions outside the grid are
 * skipped, while lines that cannot be read end the parse.
 */
#include "logging/viewers/GridText.h"

namespace vz {

namespace {

constexpr QChar EscapeMarker(8);

// The views point into text, which must outlive them. Empty lines are kept so that indexes still
// give line numbers: "a", CR LF, LF, "b" yields "a", "" and "b". A final line end adds no extra
// line.
QList<QStringView> splitLines(QStringView text)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        lines.append(text.sliced(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.append(text.sliced(start));
    }
    return lines;
}

std::optional<int> number(QStringView text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// "<a>,<b>" as two numbers.
std::optional<std::pair<int, int>> numberPair(QStringView text)
{
    // Splits at the first comma only, so "3,4,5" fails because "4,5" is not a number.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0) {
        return std::nullopt;
    }
    const std::optional<int> first = number(text.first(comma));
    const std::optional<int> second = number(text.sliced(comma + 1));
    if (!first || !second) {
        return std::nullopt;
    }
    return std::pair {*first, *second};
}

QString unescapeCell(QStringView text)
{
    QString cell = text.toString();
    // Character 8 is both the marker and the code for LF. The sequence 9, 8 becomes CR LF, but in
    // a cell without an 8 a 9 stays a tab.
    if (!text.contains(EscapeMarker)) {
        return cell;
    }
    for (QChar& c : cell) {
        switch (c.unicode()) {
        case 9:
            c = QLatin1Char('\r');
            break;
        case 8:
            c = QLatin1Char('\n');
            break;
        case 1:
            c = QChar(0);
            break;
        default:
            break;
        }
    }
    return cell;
}

GridTextParseResult failure(const QString& error, int line)
{
    return {std::nullopt, error, line};
}

} // namespace

QString GridText::cell(int column, int row) const
{
    // Checks the real row length, not columnCount, so uneven rows also give empty text.
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows[row].size()) {
        return {};
    }
    return rows[row][column];
}

GridTextParseResult parseGridText(QStringView text)
{
    const QList<QStringView> lines = splitLines(text);
    if (lines.isEmpty()) {
        return failure(QStringLiteral("empty text"), 1);
    }
    // The size must be on the very first line; a blank line before it is a fault.
    const std::optional<std::pair<int, int>> size = numberPair(lines.front());
    if (!size) {
        return failure(QStringLiteral("first line is not \"<columns>,<rows>\""), 1);
    }
    const auto [columns, rowCount] = *size;
    if (columns < 1 || rowCount < 1) {
        return failure(QStringLiteral("grid size below one cell"), 1);
    }
    // Multiplied in 64 bits, since 100000 x 100000 does not fit an int, and checked before the
    // grid is allocated.
    if (static_cast<qint64>(columns) * rowCount > MaxGridCells) {
        return failure(QStringLiteral("grid size above %1 cells").arg(MaxGridCells), 1);
    }

    GridText grid;
    grid.columnCount = columns;
    grid.rowCount = rowCount;
    grid.rows.fill(QStringList(columns), rowCount);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines[i];
        const int lineNumber = static_cast<int>(i + 1);
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QLatin1String("cw"))) {
            // "cw", one character, "<column>,<width>"
            const std::optional<std::pair<int, int>> width
                = line.size() > 3 ? numberPair(line.sliced(3)) : std::nullopt;
            // A negative width is malformed, but a column outside the grid is merely ignored.
            if (!width || width->second < 0) {
                return failure(QStringLiteral("column width line is not \"cw <column>,<width>\""), lineNumber);
            }
            if (width->first >= 0 && width->first < columns) {
                grid.columnWidths[width->first] = width->second;
            }
            continue;
        }
        // Only the first two commas separate, so "1,2,a,b" puts "a,b" in column 1 of row 2.
        const qsizetype firstComma = line.indexOf(QLatin1Char(','));
        const qsizetype secondComma = firstComma < 0 ? -1 : line.indexOf(QLatin1Char(','), firstComma + 1);
        if (secondComma < 0) {
            return failure(QStringLiteral("cell line is not \"<column>,<row>,<text>\""), lineNumber);
        }
        const std::optional<int> column = number(line.first(firstComma));
        const std::optional<int> row = number(line.sliced(firstComma + 1, secondComma - firstComma - 1));
        if (!column || !row) {
            return failure(QStringLiteral("cell position is not a number"), lineNumber);
        }
        if (*column < 0 || *column >= columns || *row < 0 || *row >= rowCount) {
            continue;
        }
        grid.rows[*row][*column] = unescapeCell(line.sliced(secondComma + 1));
    }
    return {std::move(grid), QString(), 0};
}

} // namespace vz
