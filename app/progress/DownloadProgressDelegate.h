#pragma once

#include <QStyledItemDelegate>

#include <optional>

class QTreeWidgetItem;

namespace vz {

// Paints the "Status" cell of lvUpdProgData: the row's progress bar with its
// percentage while a transfer runs (the row's data slot, ProgressRole, holds
// the percentage), else the status text.
class DownloadProgressDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int StatusColumn = 2;
    static constexpr int ProgressRole = Qt::UserRole + 20;
    static constexpr int RightGap = 3; // the bar ends 3 px before the cell's right edge

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The bar's bounds within a "Status" cell.
    static QRect barRect(const QRect& cell);
    static std::optional<int> barPercent(const QModelIndex& statusCell);
};

} // namespace vz
