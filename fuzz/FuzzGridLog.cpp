/*
 * Decodes the input as log text, parses it into a grid and lays that grid out as an updater log.
 * Refusal at either stage must come with an error text. The grid's declared sizes are checked
 * before the layout step gets it.
 */
#include "FuzzSupport.h"

#include "logging/viewers/GridText.h"
#include "logging/viewers/LogText.h"
#include "logging/viewers/UpdaterLogLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    const QString text = vz::decodeLogText(vz::fuzz::bytes(data, size));
    const vz::GridTextParseResult parsed = vz::parseGridText(text);
    if (!parsed.grid) {
        check(!parsed.error.isEmpty(), "a refused text says why");
        return 0;
    }
    const vz::GridText& grid = *parsed.grid;
    check(grid.columnCount >= 1 && grid.rowCount >= 1, "a grid has a cell");
    // Widening comes before the multiplication: 65536 columns by 65536 rows make 4294967296 cells,
    // more than 32 bits can hold, so a wrapped product cannot slip under the bound.
    check(qint64(grid.columnCount) * grid.rowCount <= vz::MaxGridCells, "a grid stays within its bound");
    check(grid.rows.size() == grid.rowCount, "a grid has its declared rows");
    for (const QStringList& row : grid.rows) {
        check(row.size() == grid.columnCount, "a row has its declared cells");
    }
    for (auto it = grid.columnWidths.cbegin(); it != grid.columnWidths.cend(); ++it) {
        check(it.key() >= 0 && it.key() < grid.columnCount, "widths are only kept for columns of the grid");
    }
    const vz::UpdaterLogResult layout = vz::layoutUpdaterLog(grid);
    check(layout.layout.has_value() || !layout.error.isEmpty(), "a log that cannot be shown says why");
    return 0;
}
