#pragma once

#include "logging/progress/DownloadProgressView.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace vz {

// The download progress display over lvUpdProgData. Installs its delegate on
// the "Status" column; every change is painted at once, since the download
// keeps the event loop from running.
class TreeDownloadProgressView final : public DownloadProgressView {
public:
    // `figures`: the line under the list that says what the download is doing.
    explicit TreeDownloadProgressView(QTreeWidget* list, QLabel* figures = nullptr);

    int rowCount() const override;
    void showBar(int row, int percent) override;
    void hideBar(int row) override;
    void setStatus(int row, const QString& text) override;
    void showFigures(int row, const QString& text) override;

private:
    QTreeWidgetItem* rowItem(int row) const;
    void repaintRow(QTreeWidgetItem* item) const;

    QTreeWidget* m_list;
    QLabel* m_figures;
};

} // namespace vz
