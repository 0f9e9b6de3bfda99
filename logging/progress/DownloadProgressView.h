#pragma once

#include <QString>

namespace vz {

// The update list as the download progress display sees it. Each call is to
// show its change at once: the download does not let the window paint.
class DownloadProgressView {
public:
    virtual ~DownloadProgressView() = default;

    virtual int rowCount() const = 0;
    // Lays the row's bar over its "Status" cell (creating it if needed) at the percentage.
    virtual void showBar(int row, int percent) = 0;
    // Takes the row's bar away; nothing happens when it has none.
    virtual void hideBar(int row) = 0;
    // Writes the row's "Status" cell.
    virtual void setStatus(int row, const QString& text) = 0;
    // What the row's transfer is doing (TransferFigures); empty: nothing to show.
    virtual void showFigures(int row, const QString& text) = 0;
};

} // namespace vz
