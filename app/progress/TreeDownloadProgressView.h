#pragma once

#include "logging/progress/DownloadProgressView.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace vz {

// The download progress display over lvUpdProgData. Installs its delegate on
// the "Status" column; every change is painted at once, since the download
// keeps the event loop from running.
class TreeDownloadProgressView final : public DownloadProgressView {
public:
    explicit TreeDownloadProgressView(QTreeWidget* list);

    int rowCount() const override;
    void showBar(int row, int percent) override;
    void hideBar(int row) override;
    void setStatus(int row, const QString& text) override;

private:
    QTreeWidgetItem* rowItem(int row) const;
    void repaintRow(QTreeWidgetItem* item) const;

    QTreeWidget* m_list;
};

} // namespace vz
