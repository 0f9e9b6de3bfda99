#pragma once

#include "logging/viewers/GridText.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace vz {

// One section of the database updater's log: the lines that share the value
// of the file's column 1.
struct UpdaterLogSection {
    QString key;
    QList<QStringList> lines; // in file order; each line without the key column

    bool operator==(const UpdaterLogSection&) const = default;
};

// The database updater's log as the viewer shows it: the file's column 1 taken
// out as the section key, so the file's column 2 (the text) is column 1 here.
struct UpdaterLogLayout {
    static constexpr int FileKeyColumn = 1;
    static constexpr int FileTextColumn = 2;
    static constexpr int TextColumn = 1; // the file's column 2 after the key column is gone

    QStringList titles; // row 0 without the key column
    QMap<int, int> columnWidths; // the file's widths, by the columns here
    QList<UpdaterLogSection> sections; // ascending by key

    bool operator==(const UpdaterLogLayout&) const = default;
};

struct UpdaterLogResult {
    std::optional<UpdaterLogLayout> layout; // empty when the log cannot be shown
    QString error;
};

// Orders section keys: whole numbers first, by value; then the other keys as
// text, case ignored; equal ones by exact text. Total, so sorting is well defined.
bool sectionKeyLess(const QString& a, const QString& b);

// Groups the rows below the title row. A last row whose key is empty is
// dropped first (the updater leaves one behind). A grid without the key and
// text columns is not a database updater log.
UpdaterLogResult layoutUpdaterLog(const GridText& grid);

// Reads, decodes, parses and groups the log file. Never throws.
UpdaterLogResult readUpdaterLog(const QString& path);

} // namespace vz
