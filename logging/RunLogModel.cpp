#include "logging/RunLogModel.h"

#include <utility>

namespace vz {

RunLogModel::RunLogModel(RegionalSettings regional, QObject* parent)
    : QAbstractTableModel(parent)
    , m_regional(std::move(regional))
{
}

int RunLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size()) + 1;
}

int RunLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RunLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size()) {
        return {};
    }
    const RunLogEntry& entry = m_entries.at(index.row());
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
    if (m_entries.size() >= MaxEntries) {
        beginRemoveRows({}, 0, 0);
        m_entries.removeFirst();
        endRemoveRows();
    }
    const int filled = static_cast<int>(m_entries.size());
    beginInsertRows({}, filled + 1, filled + 1);
    m_entries.append(entry);
    endInsertRows();
    emit dataChanged(index(filled, 0), index(filled, ColumnCount - 1));
}

void RunLogModel::clear()
{
    if (m_entries.isEmpty()) {
        return;
    }
    beginRemoveRows({}, 1, static_cast<int>(m_entries.size()));
    m_entries.clear();
    endRemoveRows();
    emit dataChanged(index(0, 0), index(0, ColumnCount - 1));
}

} // namespace vz
