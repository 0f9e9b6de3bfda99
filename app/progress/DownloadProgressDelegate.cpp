/*
 * Draws a progress bar over a status cell whose row carries a percentage, and leaves other cells
 * to the standard delegate. The item's data is the one switch: barPercent() reads ProgressRole,
 * and an invalid value means no bar. The delegate keeps no state, so setting or clearing that role
 * and repainting is enough to change the display.
 */
#include "app/progress/DownloadProgressDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionProgressBar>

namespace vz {

QRect DownloadProgressDelegate::barRect(const QRect& cell)
{
    return cell.adjusted(0, 0, -RightGap, 0);
}

std::optional<int> DownloadProgressDelegate::barPercent(const QModelIndex& statusCell)
{
    const QVariant value = statusCell.siblingAtColumn(StatusColumn).data(ProgressRole);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toInt();
}

void DownloadProgressDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const std::optional<int> percent = index.column() == StatusColumn ? barPercent(index) : std::nullopt;
    if (!percent) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's background and selection stay; the bar covers the text.
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // With the text cleared, the style still draws background and selection here; the bar must
    // come second or this would cover it.
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QStyleOptionProgressBar bar;
    bar.initFrom(widget);
    // The style takes the bar's direction from this flag.
    bar.state |= QStyle::State_Horizontal;
    bar.rect = barRect(option.rect);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = *percent;
    bar.text = QStringLiteral("%1%").arg(*percent);
    bar.textVisible = true;
    bar.textAlignment = Qt::AlignCenter;
    painter->save();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    painter->restore();
}

} // namespace vz
