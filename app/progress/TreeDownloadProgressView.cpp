/*
 * Turns progress calls by row number into item data and immediate repaints of the tree. The
 * percentage travels through ProgressRole to the delegate, which draws the bar while the role
 * holds a value. Row numbers outside the list are ignored, because rowItem() gives null for them.
 */
#include "app/progress/TreeDownloadProgressView.h"

#include "app/progress/DownloadProgressDelegate.h"

#include <QTreeWidget>

namespace vz {

TreeDownloadProgressView::TreeDownloadProgressView(QTreeWidget* list)
    : m_list(list)
{
    // The view does not take ownership of a delegate; the list as parent deletes it.
    m_list->setItemDelegateForColumn(DownloadProgressDelegate::StatusColumn, new DownloadProgressDelegate(m_list));
}

int TreeDownloadProgressView::rowCount() const
{
    return m_list->topLevelItemCount();
}

QTreeWidgetItem* TreeDownloadProgressView::rowItem(int row) const
{
    return row >= 0 && row < m_list->topLevelItemCount() ? m_list->topLevelItem(row) : nullptr;
}

void TreeDownloadProgressView::repaintRow(QTreeWidgetItem* item) const
{
    // A hidden item has no valid rectangle, so there is nothing to paint.
    const QRect rect = m_list->visualItemRect(item);
    if (rect.isValid()) {
        m_list->viewport()->repaint(rect);
    }
}

void TreeDownloadProgressView::showBar(int row, int percent)
{
    if (QTreeWidgetItem* item = rowItem(row)) {
        item->setData(DownloadProgressDelegate::StatusColumn, DownloadProgressDelegate::ProgressRole, percent);
        repaintRow(item);
    }
}

void TreeDownloadProgressView::hideBar(int row)
{
    QTreeWidgetItem* item = rowItem(row);
    if (item && item->data(DownloadProgressDelegate::StatusColumn, DownloadProgressDelegate::ProgressRole).isValid()) {
        // An invalid QVariant, unlike 0, makes barPercent() return nullopt, so the status text
        // shows again.
        item->setData(DownloadProgressDelegate::StatusColumn, DownloadProgressDelegate::ProgressRole, QVariant());
        repaintRow(item);
    }
}

void TreeDownloadProgressView::setStatus(int row, const QString& text)
{
    if (QTreeWidgetItem* item = rowItem(row)) {
        item->setText(DownloadProgressDelegate::StatusColumn, text);
        m_list->viewport()->repaint();
    }
}

} // namespace vz
