/*
 * Keeps the run log grid's entries in a ring and shows them with a blank row after the last one.
 * addEntry() and clear() change the ring and announce each row change to the views; the readers
 * reach it through entryAt(), which turns a grid row into a ring slot. m_oldest and m_count
 * together say which slots are live and in what order.
 */
#include "logging/RunLogModel.h"

#include <utility>

namespace vz {

RunLogModel::RunLogModel(RegionalSettings regional, QObject* parent)
    : QAbstractTableModel(parent)
    , m_regional(std::move(regional))
{
    m_ring.reserve(MaxEntries);
}

const RunLogEntry& RunLogModel::entryAt(int row) const
{
    // With a full ring and m_oldest at 4998, row 3 is slot (4998 + 3) % 5000 = 1. The ring must
    // not be empty here, or the remainder divides by zero.
    return m_ring.at((m_oldest + row) % m_ring.size());
}

QList<RunLogEntry> RunLogModel::entries() const
{
    QList<RunLogEntry> ordered;
    ordered.reserve(m_count);
    for (int row = 0; row < m_count; ++row) {
        ordered.append(entryAt(row));
    }
    return ordered;
}

int RunLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_count) + 1;
}

int RunLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunLogModel::data(const QModelIndex& index, int role) const
{
    // The blank last row has row() == m_count and no entry behind it, so it must stop here.
    if (!index.isValid() || index.row() >= m_count) {
        return {};
    }
    const RunLogEntry& entry = entryAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == ColTime) {
            return m_regional.formatDateTime(entry.time);
        }
        if (index.column() == ColMessage) {
            return entry.message;
        }
        return {};
    case KindRole:
        return static_cast<int>(entry.kind);
    default:
        return {};
    }
}

QVariant RunLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) {
        return {};
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case ColTime:
        return QStringLiteral("Vreme");
    case ColKind:
        return QString();
    case ColMessage:
        return QStringLiteral("Poruka");
    default:
        return {};
    }
}

void RunLogModel::addEntry(const RunLogEntry& entry)
{
    if (m_count >= MaxEntries) {
        beginRemoveRows({}, 0, 0);
        m_oldest = (m_oldest + 1) % m_ring.size();
        --m_count;
        endRemoveRows();
    }
    const int filled = static_cast<int>(m_count);
    // The blank row becomes the entry, so the row announced as new is the next blank one below it.
    beginInsertRows({}, filled + 1, filled + 1);
    // In a full ring with m_oldest 0, the removal above leaves m_oldest 1 and m_count 4999, giving
    // slot (1 + 4999) % 5000 = 0, the one just freed.
    const qsizetype slot = (m_oldest + m_count) % MaxEntries;
    if (slot < m_ring.size()) {
        m_ring[slot] = entry;
    } else {
        m_ring.append(entry);
    }
    ++m_count;
    endInsertRows();
    emit dataChanged(index(filled, 0), index(filled, ColumnCount - 1));
}

void RunLogModel::clear()
{
    if (m_count == 0) {
        return;
    }
    // Row 0 stays as the blank row.
    beginRemoveRows({}, 1, static_cast<int>(m_count));
    m_ring.clear();
    m_oldest = 0;
    m_count = 0;
    endRemoveRows();
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

QString RunLogModel::reportText() const
{
    QString text;
    for (const RunLogEntry& entry : entries()) {
        // One arg() call fills all three places in a single pass, so a "%1" inside a message stays
        // as it is.
        text += QStringLiteral("%1 - %2; %3\n")
                    .arg(m_regional.formatDateTime(entry.time), logKindWord(entry.kind), entry.message);
    }
    return text;
}

} // namespace vz
