/*
 * Shows the run log as a table whose rows are as tall as their wrapped messages. Model signals, a
 * font change or a new message column width lead to updateRowHeights, which measures through
 * wrappedTextHeight; the delegate paints through drawMessage, and both take messageOption so that
 * measured and painted lines break alike. While the grid is hidden nothing is measured:
 * m_unlaidFrom keeps the lowest row still to be laid out, or -1 for none, and showEvent catches up
 * from there.
 */
#include "app/RunLogGrid.h"

#include "app/Icons.h"
#include "app/LineFeeds.h"
#include "logging/RunLogModel.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <limits>

namespace vz {

namespace {

constexpr int TextOffset = 2;
// Added to the measured text height in messageRowHeight; it has to cover at least TextOffset, by
// which the text is painted lower.
constexpr int RowPadding = 7;
constexpr int IconSize = 16;
// Room around the time stamp, so its last digit is never cut.
constexpr int TimePadding = 2 * TextOffset + 4;

// Words wrap at blanks; a word longer than the column (a path, an address)
// breaks where it must instead of running out of the cell.
QTextOption messageOption()
{
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

// Lays the text out without painting it and sums the line heights; width is in pixels and a
// fraction is rounded up, so 26.4 gives 27.
int RunLogGrid::wrappedTextHeight(const QFont& font, const QString& text, int width)
{
    QString lines = withLineFeeds(text);
    // QTextLayout does not break a line at '\n', only at the Unicode line separator.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font);
    layout.setTextOption(messageOption());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read and the next line created, since it
        // decides how much text this line takes.
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    return qCeil(height);
}

void RunLogGrid::drawMessage(QPainter* painter, const QRect& cell, const QString& text)
{
    // Not clipped: the wrapped text may run into the 2 px the offset takes.
    painter->drawText(QRectF(cell.translated(TextOffset, TextOffset)), withLineFeeds(text), messageOption());
}

QPixmap RunLogGrid::kindPixmap(TLogKind kind)
{
    switch (kind) {
    case TLogKind::lkOk:
        return Icons::ok(IconSize);
    case TLogKind::lkError:
        return Icons::error(IconSize);
    case TLogKind::lkInfo:
        return Icons::info(IconSize);
    }
    // Reached only by a value outside the enumerators; the null pixmap paints nothing.
    return {};
}

namespace {

// Paints the cells the way the grid's drawing rules ask: text 2 px in from the
// top left, the message word-wrapped, the kind as a centred icon.
class RunLogDelegate final : public QStyledItemDelegate {
public:
    // paintKind indexes this array with the integer from KindRole, so the order here must match
    // the numeric values of TLogKind.
    explicit RunLogDelegate(QObject* parent)
        : QStyledItemDelegate(parent)
        , m_icons {RunLogGrid::kindPixmap(TLogKind::lkOk), RunLogGrid::kindPixmap(TLogKind::lkError),
              RunLogGrid::kindPixmap(TLogKind::lkInfo)}
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        const QString text = cell.text;
        // With its text emptied, the style draws only the background, selection and focus;
        // otherwise the text would appear twice.
        cell.text.clear();
        const QWidget* widget = cell.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        painter->save();
        const bool selected = cell.state.testFlag(QStyle::State_Selected);
        painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect textRect = cell.rect.translated(TextOffset, TextOffset);
        switch (index.column()) {
        case RunLogModel::ColTime:
            // A single line does not wrap, so a stamp wider than the column would run into the
            // next cell without the clip; restore below lifts it again.
            painter->setClipRect(cell.rect);
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
            break;
        case RunLogModel::ColKind:
            paintKind(painter, cell.rect, index.data(RunLogModel::KindRole));
            break;
        case RunLogModel::ColMessage:
            // The raw text: the option's copy has its '\n' already turned into
            // line separators, and a CR LF would then break twice.
            RunLogGrid::drawMessage(painter, cell.rect, index.data(Qt::DisplayRole).toString());
            break;
        default:
            break;
        }
        painter->restore();
    }

private:
    void paintKind(QPainter* painter, const QRect& rect, const QVariant& kind) const
    {
        bool ok = false;
        const int value = kind.toInt(&ok);
        // A missing, non-numeric or out-of-range kind leaves the cell without an icon instead of
        // reading past the array.
        if (!kind.isValid() || !ok || value < 0 || value >= static_cast<int>(m_icons.size())) {
            return;
        }
        const QPixmap& icon = m_icons[static_cast<std::size_t>(value)];
        // Pixmap sizes are in device pixels while the cell is in logical ones: 32 pixels at a
        // ratio of 2 take up 16.
        QRect target(QPoint(0, 0), icon.size() / icon.devicePixelRatio());
        target.moveCenter(rect.center());
        painter->drawPixmap(target, icon);
    }

    std::array<QPixmap, 3> m_icons;
};

} // namespace

RunLogGrid::RunLogGrid(QWidget* parent)
    : QTableView(parent)
{
    setObjectName(QStringLiteral("asgLog"));
    // The view does not take ownership of a delegate, so the grid is made its parent.
    setItemDelegate(new RunLogDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab leaves the grid; the arrows move in it
    setWordWrap(false); // the delegate wraps the message itself
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(DefaultRowHeight);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setMinimumSectionSize(1);
    // Only the message column affects wrapping. Ignoring the others also keeps the time column's
    // growth in updateRowHeights from starting another pass over the rows.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logicalIndex, int, int) {
        if (logicalIndex == RunLogModel::ColMessage) {
            updateAllRowHeights();
        }
    });
}

void RunLogGrid::setModel(QAbstractItemModel* newModel)
{
    if (newModel == model()) {
        return;
    }
    // A pending row number refers to the old model; the call at the end of this method marks the
    // new one afresh.
    m_unlaidFrom = -1;
    if (QAbstractItemModel* old = model()) {
        // Drops the connections made below for the old model, which would otherwise go on changing
        // row heights here.
        disconnect(old, nullptr, this, nullptr);
    }
    // Must come before the widths, as the header has no sections without a model, and before the
    // connections: slots run in the order connected, so the header already knows inserted rows
    // when their heights are set.
    QTableView::setModel(newModel);
    if (!newModel) {
        return;
    }
    horizontalHeader()->resizeSection(RunLogModel::ColTime, TimeWidth);
    horizontalHeader()->resizeSection(RunLogModel::ColKind, KindWidth);
    horizontalHeader()->resizeSection(RunLogModel::ColMessage, MessageWidth);

    connect(newModel, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { updateRowHeights(first, last); });
    connect(newModel, &QAbstractItemModel::rowsRemoved, this,
        [this](const QModelIndex&, int first, int last) { rowsGone(first, last); });
    connect(newModel, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
            updateRowHeights(topLeft.row(), bottomRight.row());
        });
    connect(newModel, &QAbstractItemModel::modelReset, this, &RunLogGrid::updateAllRowHeights);
    connect(newModel, &QAbstractItemModel::layoutChanged, this, &RunLogGrid::updateAllRowHeights);
    updateAllRowHeights();
}

int RunLogGrid::messageRowHeight(const QString& message) const
{
    if (message.isEmpty()) {
        return DefaultRowHeight;
    }
    // For example, two lines measuring 26 pixels together give a row of 33.
    return wrappedTextHeight(font(), message, columnWidth(RunLogModel::ColMessage)) + RowPadding;
}

void RunLogGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateAllRowHeights();
    }
}

void RunLogGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // Only the lowest pending row is remembered, so everything from it to the end is measured,
    // including rows that may already fit. If the model has been emptied meanwhile, the loop does
    // not run.
    if (m_unlaidFrom >= 0 && model()) {
        const int first = m_unlaidFrom;
        m_unlaidFrom = -1;
        updateRowHeights(first, model()->rowCount() - 1);
    }
}

// Keeps m_unlaidFrom on the same row after a removal. With rows 2 to 4 gone, a mark at 10 moves to
// 7, a mark at 3 falls to 2, where the next surviving row now is, and a mark at 1 stays. The value
// -1 matches neither branch.
void RunLogGrid::rowsGone(int first, int last)
{
    if (m_unlaidFrom > last) {
        m_unlaidFrom -= last - first + 1;
    } else if (m_unlaidFrom >= first) {
        m_unlaidFrom = first;
    }
}

void RunLogGrid::updateRowHeights(int first, int last)
{
    const QAbstractItemModel* source = model();
    if (!source) {
        return;
    }
    // Several changes while hidden merge into one mark at the lowest row: 5 and then 2 leave 2.
    if (!isVisible()) {
        m_unlaidFrom = m_unlaidFrom < 0 ? first : std::min(m_unlaidFrom, first);
        return;
    }
    // Starting from the present width means the column can grow here but never shrink; setModel is
    // what puts it back to TimeWidth.
    int timeWidth = columnWidth(RunLogModel::ColTime);
    // The second bound stops at the model's end should the range given reach beyond it.
    for (int row = first; row <= last && row < source->rowCount(); ++row) {
        const QString message = source->index(row, RunLogModel::ColMessage).data().toString();
        setRowHeight(row, messageRowHeight(message));
        const QString time = source->index(row, RunLogModel::ColTime).data().toString();
        timeWidth = std::max(timeWidth, fontMetrics().horizontalAdvance(time) + TimePadding);
    }
    // The time column grows to its widest stamp (a long regional format, a
    // larger font); the message column keeps its width.
    if (timeWidth > columnWidth(RunLogModel::ColTime)) {
        // Done once after the loop, so a batch of rows resizes the column at most one time.
        horizontalHeader()->resizeSection(RunLogModel::ColTime, timeWidth);
    }
}

void RunLogGrid::updateAllRowHeights()
{
    if (const QAbstractItemModel* source = model()) {
        // An empty model gives the range 0 to -1: visible, nothing is measured; hidden, row 0 is
        // marked, so rows added later are laid out on showing.
        updateRowHeights(0, source->rowCount() - 1);
    }
}

} // namespace vz
