#pragma once

#include <QColor>
#include <QTreeWidget>

class QMenu;
class QAction;

namespace vz {

struct UpdaterLogLayout;

// The database updater's log grid asgUpdaterLog: its lines grouped into
// collapsible sections by the file's column 1, each section under a bold,
// coloured header row that spans the grid. The text column is word-wrapped
// and makes its row as tall as it needs; the file's columns 3 to 6 are hidden.
class UpdaterLogGrid final : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int StartColumnCount = 7;
    static constexpr int DefaultRowHeight = 20;
    static constexpr int TextColumnWidth = 390;
    static constexpr int FirstHiddenColumn = 2; // columns 2 to 5 (the file's 3 to 6) are hidden
    static constexpr int LastHiddenColumn = 5;
    static constexpr int SectionRole = Qt::UserRole + 1;
    static QColor sectionColor() { return QColor(222, 224, 239); }

    explicit UpdaterLogGrid(QWidget* parent = nullptr);

    // Replaces the content with the grouped log, every section expanded.
    void showLayout(const UpdaterLogLayout& layout);
    // No rows and no titles: nothing of an earlier log stays.
    void clearAll();

    void Skupiprikaz1Click() { collapseAll(); }
    void ProsiriPrikaz1Click() { expandAll(); }

    static bool isSectionRow(const QModelIndex& index);
    // Wrapped height of a text in the text column plus 7; 20 for an empty text.
    int textRowHeight(const QString& text) const;

    QMenu* popUpdaterLog = nullptr;
    QAction* Skupiprikaz1 = nullptr;
    QAction* ProsiriPrikaz1 = nullptr;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
};

} // namespace vz
