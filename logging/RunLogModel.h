#pragma once

#include "logging/TLogKind.h"
#include "support/RegionalSettings.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vz {

struct RunLogEntry {
    // The moment, made text only when shown: a resident instance adds a row
    // per check, and a moment takes no memory of its own.
    QDateTime time;
    TLogKind kind = TLogKind::lkInfo;
    QString message;
};

// Rows of the run log grid asgLog: the newest entries of this process and,
// always last, one empty row that the next entry fills.
class RunLogModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ColTime = 0, ColKind = 1, ColMessage = 2, ColumnCount = 3 };
    static constexpr int KindRole = Qt::UserRole; // TLogKind as int, on every column of an entry row
    // A resident instance logs every check; the file keeps them all, the
    // grid only this many, so its memory stays flat.
    static constexpr int MaxEntries = 5000;

    // `regional` writes the time stamps.
    explicit RunLogModel(RegionalSettings regional, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Fills the empty last row and appends a new empty one; past MaxEntries
    // the oldest entry goes.
    void addEntry(const RunLogEntry& entry);
    // Back to the header and one empty row.
    void clear();

    // The entries, oldest first.
    QList<RunLogEntry> entries() const;
    // The entries as the run log file writes them ("<stamp> - <word>;
    // <message>"), one a line, LF between lines; for the clipboard.
    QString reportText() const;

private:
    const RunLogEntry& entryAt(int row) const;

    RegionalSettings m_regional;
    // A ring taken once for MaxEntries: past it the newest entry takes the
    // oldest one's place, so the grid's memory neither moves nor grows.
    QList<RunLogEntry> m_ring;
    qsizetype m_oldest = 0;
    qsizetype m_count = 0;
};

} // namespace vz
