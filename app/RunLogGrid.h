#pragma once

#include "logging/TLogKind.h"

#include <QPixmap>
#include <QTableView>

class QPainter;

namespace vz {

// The run log grid asgLog over a RunLogModel: time, kind icon and the message,
// which is word-wrapped and makes its row as tall as it needs.
class RunLogGrid final : public QTableView {
    Q_OBJECT

public:
    static constexpr int TimeWidth = 111;
    static constexpr int KindWidth = 24;
    static constexpr int MessageWidth = 279;
    static constexpr int DefaultRowHeight = 20;

    explicit RunLogGrid(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;

    // Wrapped height of the message in the message column plus 7; 20 for an empty message.
    int messageRowHeight(const QString& message) const;

    // The height of the text wrapped to `width` as drawMessage draws it: at
    // blanks, and inside a word longer than the width.
    static int wrappedTextHeight(const QFont& font, const QString& text, int width);
    static void drawMessage(QPainter* painter, const QRect& cell, const QString& text);

    // The 16-pixel images of the kinds (Img16 indexes 0 to 2).
    static QPixmap kindPixmap(TLogKind kind);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateRowHeights(int first, int last);
    void updateAllRowHeights();
    void rowsGone(int first, int last);

    // The first row added while the grid was hidden, -1 for none: a resident
    // instance adds a row per check for hours in the tray, and rows nobody
    // sees are laid out once, when the grid is shown.
    int m_unlaidFrom = -1;
};

} // namespace vz
