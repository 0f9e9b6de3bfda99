#include "app/logviewers/UpdaterLogGrid.h"

#include "app/LineFeeds.h"
#include "logging/viewers/UpdaterLogLayout.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>

#include <array>
#include <limits>

namespace vz {

namespace {

// The first width doubles as the tree's indentation.
constexpr std::array<int, UpdaterLogGrid::StartColumnCount> StartWidths = {20, 101, 152, 45, 43, 50, 40};
constexpr int TextOffset = 2;
// Shared by paint and textRowHeight; a change made in just one of them would make the measured
// height wrong.
constexpr int RowPadding = 7;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The text column of the log lines is drawn again over the cell: word-wrapped,
// 2 px in from the top left, not clipped. Everything else as the style draws it.
class UpdaterLogDelegate final : public QStyledItemDelegate {
public:
    explicit UpdaterLogDelegate(UpdaterLogGrid* grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (!isWrappedText(index)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // Not cell.text: the option already turned '\n' into line separators, so CR LF would break twice.
        const QString text = index.data(Qt::DisplayRole).toString();
        // With its text emptied, the style draws just the background, selection and focus; the
        // text follows on top.
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        painter->save();
        const bool selected = cell.state.testFlag(QStyle::State_Selected);
        // The pen has to follow the selection by hand, since the style no longer draws this text.
        painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(cell.font);
        // The rectangle is shifted, not narrowed, so the text wraps at the full cell width: a cell
        // 300 wide at x 100 takes text from 102 to 402.
        painter->drawText(cell.rect.translated(TextOffset, TextOffset), TextFlags, withLineFeeds(text));
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        if (!isWrappedText(index)) {
            // A row is as tall as the largest hint among its columns, so this is the minimum and
            // the text column can raise it.
            return {natural.width(), UpdaterLogGrid::DefaultRowHeight};
        }
        return {natural.width(), m_grid->textRowHeight(index.data().toString())};
    }

private:
    // Section rows are left to the style even in this column, as their key is in column 0 and
    // spans the row.
    static bool isWrappedText(const QModelIndex& index)
    {
        return index.column() == UpdaterLogLayout::TextColumn && !UpdaterLogGrid::isSectionRow(index);
    }

    UpdaterLogGrid* m_grid;
};

} // namespace

UpdaterLogGrid::UpdaterLogGrid(QWidget* parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("asgUpdaterLog"));
    setItemDelegate(new UpdaterLogDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Uniform heights would give the rows one common height and defeat the delegate's size hints.
    setUniformRowHeights(false);
    setWordWrap(false); // the delegate wraps the text column itself
    setRootIsDecorated(true);
    setIndentation(StartWidths[0]); // the section's button takes column 0
    setAllColumnsShowFocus(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    header()->setDefaultAlignment(Qt::AlignCenter);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    // Without this the style's own minimum could widen narrow columns such as the 20 px one.
    header()->setMinimumSectionSize(1);
    // Row heights follow the width of the text column.
    connect(header(), &QHeaderView::sectionResized, this, [this](int logicalIndex, int, int) {
        if (logicalIndex == UpdaterLogLayout::TextColumn) {
            // The layout is delayed, so the many resize signals of one drag do not each measure
            // the rows again.
            scheduleDelayedItemsLayout();
        }
    });

    popUpdaterLog = new QMenu(this);
    popUpdaterLog->setObjectName(QStringLiteral("popUpdaterLog"));
    Skupiprikaz1 = popUpdaterLog->addAction(QStringLiteral("Skupi prikaz"));
    Skupiprikaz1->setObjectName(QStringLiteral("Skupiprikaz1"));
    ProsiriPrikaz1 = popUpdaterLog->addAction(QStringLiteral("Proširi prikaz"));
    ProsiriPrikaz1->setObjectName(QStringLiteral("ProsiriPrikaz1"));
    connect(Skupiprikaz1, &QAction::triggered, this, &UpdaterLogGrid::Skupiprikaz1Click);
    connect(ProsiriPrikaz1, &QAction::triggered, this, &UpdaterLogGrid::ProsiriPrikaz1Click);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, so the viewport has to map it to
    // the screen, not the grid.
    connect(this, &QWidget::customContextMenuRequested, this,
        [this](const QPoint& position) { popUpdaterLog->popup(viewport()->mapToGlobal(position)); });

    // At start: the seven columns, the title row and one empty row.
    setColumnCount(StartColumnCount);
    for (int column = 0; column < StartColumnCount; ++column) {
        setColumnWidth(column, StartWidths[static_cast<std::size_t>(column)]);
    }
    // Seven empty strings; without them the header would show column numbers.
    setHeaderLabels(QStringList(StartColumnCount));
    addTopLevelItem(new QTreeWidgetItem(QStringList(StartColumnCount)));
}

bool UpdaterLogGrid::isSectionRow(const QModelIndex& index)
{
    // The flag is stored in column 0 alone, so a cell of another column has to ask its sibling.
    // Log lines have no such data, which reads as false.
    return index.siblingAtColumn(0).data(SectionRole).toBool();
}

int UpdaterLogGrid::textRowHeight(const QString& text) const
{
    if (text.isEmpty()) {
        return DefaultRowHeight;
    }
    // The area is as wide as the column and practically unlimited in height, so the text can grow
    // downwards. Half the largest int leaves room for additions to the rectangle's coordinates.
    const QRect area(0, 0, columnWidth(UpdaterLogLayout::TextColumn), std::numeric_limits<int>::max() / 2);
    // A text 30 px tall gives a row of 37: 2 px above it from TextOffset and 5 below.
    return fontMetrics().boundingRect(area, TextFlags, withLineFeeds(text)).height() + RowPadding;
}

void UpdaterLogGrid::clearAll()
{
    clear();
    // clear() keeps the header, so the old titles are blanked separately; the number of columns
    // stays.
    setHeaderLabels(QStringList(columnCount()));
}

void UpdaterLogGrid::showLayout(const UpdaterLogLayout& layout)
{
    setUpdatesEnabled(false);
    clear();
    const int columns = static_cast<int>(std::max<qsizetype>(layout.titles.size(), UpdaterLogLayout::TextColumn + 1));
    setColumnCount(columns);
    QStringList titles = layout.titles;
    titles.resize(columns);
    setHeaderLabels(titles);
    for (auto it = layout.columnWidths.cbegin(); it != layout.columnWidths.cend(); ++it) {
        if (it.key() < columns) {
            setColumnWidth(it.key(), it.value());
        }
    }
    for (int column = 0; column < columns; ++column) {
        setColumnHidden(column, column >= FirstHiddenColumn && column <= LastHiddenColumn);
    }
    setColumnWidth(UpdaterLogLayout::TextColumn, TextColumnWidth);

    QFont bold = font();
    bold.setBold(true);
    QList<QTreeWidgetItem*> sections;
    sections.reserve(layout.sections.size());
    for (const UpdaterLogSection& section : layout.sections) {
        auto* header = new QTreeWidgetItem(QStringList {section.key});
        header->setData(0, SectionRole, true);
        for (int column = 0; column < columns; ++column) {
            header->setFont(column, bold);
            header->setBackground(column, sectionColor());
            // The section colour is fixed and light, so its text is too.
            header->setForeground(column, QColor(Qt::black));
        }
        for (QStringList cells : section.lines) {
            cells.resize(columns);
            header->addChild(new QTreeWidgetItem(cells));
        }
        sections.append(header);
    }
    addTopLevelItems(sections);
    for (QTreeWidgetItem* header : std::as_const(sections)) {
        header->setFirstColumnSpanned(true); // only once the item is in the tree
    }
    expandAll();
    setUpdatesEnabled(true);
}

void UpdaterLogGrid::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    if (!isSectionRow(index)) {
        return; // no tree lines between the lines of a section
    }
    // The item's own background does not reach the indentation, so it is coloured here, before the
    // base class draws the expand button over it.
    painter->fillRect(rect, sectionColor());
    QTreeWidget::drawBranches(painter, rect, index);
}

} // namespace vz
