/*
 * Reads an updater log and regroups its rows into sections by key. readUpdaterLog() chains
 * reading, grid parsing and layoutUpdaterLog(), and the first step that fails supplies the error.
 * The key column is taken out of titles, widths and lines alike, so their column numbers stay in
 * step.
 */
#include "logging/viewers/UpdaterLogLayout.h"

#include "logging/viewers/LogText.h"

#include <QHash>

#include <algorithm>

namespace vz {

namespace {

std::optional<qlonglong> wholeNumber(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

QStringList withoutKey(QStringList cells)
{
    cells.removeAt(UpdaterLogLayout::FileKeyColumn);
    return cells;
}

} // namespace

// Numbers come before text and compare by value, so "9" precedes "10". Equal values such as "07"
// and "7" fall through to the text comparison, which gives distinct keys a fixed order.
bool sectionKeyLess(const QString& a, const QString& b)
{
    const std::optional<qlonglong> numberA = wholeNumber(a);
    const std::optional<qlonglong> numberB = wholeNumber(b);
    if (numberA.has_value() != numberB.has_value()) {
        return numberA.has_value();
    }
    if (numberA && *numberA != *numberB) {
        return *numberA < *numberB;
    }
    const int ignoringCase = a.compare(b, Qt::CaseInsensitive);
    return ignoringCase != 0 ? ignoringCase < 0 : a.compare(b, Qt::CaseSensitive) < 0;
}

UpdaterLogResult layoutUpdaterLog(const GridText& grid)
{
    if (grid.columnCount <= UpdaterLogLayout::FileTextColumn || grid.rows.isEmpty()) {
        return {std::nullopt, QStringLiteral("%1 columns: no key and text columns").arg(grid.columnCount)};
    }
    qsizetype rowCount = grid.rows.size();
    // One last row without a key is dropped, but never the title row. Rows with an empty key
    // elsewhere form a section of their own.
    if (rowCount > 1 && grid.rows.back()[UpdaterLogLayout::FileKeyColumn].isEmpty()) {
        --rowCount;
    }

    UpdaterLogLayout layout;
    layout.titles = withoutKey(grid.rows.front());
    for (auto it = grid.columnWidths.cbegin(); it != grid.columnWidths.cend(); ++it) {
        if (it.key() != UpdaterLogLayout::FileKeyColumn) {
            // Columns right of the key move one to the left, matching withoutKey().
            layout.columnWidths[it.key() < UpdaterLogLayout::FileKeyColumn ? it.key() : it.key() - 1] = it.value();
        }
    }

    // One section per distinct key, its lines in file order.
    QHash<QString, qsizetype> sectionOfKey;
    for (qsizetype row = 1; row < rowCount; ++row) {
        const QStringList& cells = grid.rows[row];
        const QString& key = cells[UpdaterLogLayout::FileKeyColumn];
        auto found = sectionOfKey.constFind(key);
        if (found == sectionOfKey.cend()) {
            // Stores an index, not a reference, because append() may move the sections. The
            // indexes hold only until the sort, which therefore comes last.
            found = sectionOfKey.insert(key, layout.sections.size());
            layout.sections.append(UpdaterLogSection {key, {}});
        }
        layout.sections[found.value()].lines.append(withoutKey(cells));
    }
    std::sort(layout.sections.begin(), layout.sections.end(),
        [](const UpdaterLogSection& a, const UpdaterLogSection& b) { return sectionKeyLess(a.key, b.key); });
    return {std::move(layout), QString()};
}

UpdaterLogResult readUpdaterLog(const QString& path)
{
    const LogTextResult text = readLogText(path);
    if (!text.text) {
        return {std::nullopt, text.error};
    }
    const GridTextParseResult parsed = parseGridText(*text.text);
    if (!parsed.grid) {
        return {std::nullopt, QStringLiteral("line %1: %2").arg(parsed.errorLine).arg(parsed.error)};
    }
    return layoutUpdaterLog(*parsed.grid);
}

} // namespace vz
