/*
 * Checks the updater log's grid itself: its columns before a log is loaded, its sections and lines
 * afterwards, and how they are painted and measured. Most tests start from showSample(), which
 * loads a log with two sections and three lines. Painting is checked by grabbing the grid as an
 * image and reading single pixels, so item positions are first mapped from the viewport to the
 * grid.
 */
#include "LogViewersFixture.h"

#include "logging/viewers/UpdaterLogLayout.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>

namespace vz {
namespace {

class UpdaterLogGridTest : public test::LogViewersFixture {
protected:
    void showSample()
    {
        putUpdaterLogFromData(QStringLiteral("zovarir_ok.txt"));
        viewers->ShowUpdaterLog();
        // Lets the pending layout run, as the tests read row positions and heights next.
        QApplication::processEvents();
        ASSERT_EQ(grid->topLevelItemCount(), 2);
    }

    int visibleRows() const
    {
        int rows = 0;
        // indexBelow passes over the lines of collapsed sections and gives an invalid index after
        // the last row. The sample counts 2 sections + 1 + 2 lines = 5 expanded and 2 collapsed;
        // an empty grid counts 0.
        for (QModelIndex index = grid->model()->index(0, 0); index.isValid(); index = grid->indexBelow(index)) {
            ++rows;
        }
        return rows;
    }

    QImage image() const { return grid->grab().toImage(); }

    // A point of the row inside the grid's own coordinates, near its right end.
    QPoint rightEndOf(QTreeWidgetItem* item) const
    {
        // visualItemRect answers in viewport coordinates, but the grabbed image also holds the
        // header, so the point has to be mapped.
        const QRect row = grid->visualItemRect(item);
        return grid->viewport()->mapTo(
            grid, QPoint(grid->columnWidth(0) + grid->columnWidth(1) - 10, row.center().y()));
    }
};

TEST_F(UpdaterLogGridTest, StartsWithSevenColumnsAndOneEmptyRow)
{
    EXPECT_EQ(grid->objectName(), QStringLiteral("asgUpdaterLog"));
    EXPECT_EQ(grid->parentWidget(), updaterLogArea);
    ASSERT_EQ(grid->columnCount(), 7);
    // Together 451 pixels, which fits the fixture's 468 pixel wide area.
    const int widths[] = {20, 101, 152, 45, 43, 50, 40};
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(grid->columnWidth(column), widths[column]) << column;
    }
    EXPECT_EQ(grid->topLevelItemCount(), 1);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(grid->header()->defaultAlignment(), Qt::AlignCenter) << "the title row is centred";
    ASSERT_EQ(grid->popUpdaterLog->actions().size(), 2);
    EXPECT_EQ(grid->Skupiprikaz1->text(), QStringLiteral("Skupi prikaz"));
    EXPECT_EQ(grid->ProsiriPrikaz1->text(), QStringLiteral("Proširi prikaz"));
    EXPECT_EQ(grid->Skupiprikaz1->objectName(), QStringLiteral("Skupiprikaz1"));
    EXPECT_EQ(grid->ProsiriPrikaz1->objectName(), QStringLiteral("ProsiriPrikaz1"));
}

TEST_F(UpdaterLogGridTest, SectionsSortedWithTheirLines)
{
    showSample();
    QTreeWidgetItem* a = grid->topLevelItem(0);
    QTreeWidgetItem* b = grid->topLevelItem(1);
    EXPECT_EQ(a->text(0), QStringLiteral("A_skript.sql"));
    EXPECT_EQ(b->text(0), QStringLiteral("B_skript.sql"));
    ASSERT_EQ(a->childCount(), 1);
    ASSERT_EQ(b->childCount(), 2);
    EXPECT_EQ(b->child(0)->text(1), QStringLiteral("Ažurirana tabela ŠIFRE"));
    EXPECT_EQ(b->child(1)->text(1), QStringLiteral("Dodat indeks na tabelu ČLANOVI"));
    EXPECT_EQ(b->child(1)->text(0), QStringLiteral("3"));
    EXPECT_EQ(grid->headerItem()->text(1), QStringLiteral("Poruka")) << "the file's column 2 is column 1 now";
    // One column fewer than at the start. Only the line number and the message stay visible;
    // columns 2 to 5 keep their place but are hidden.
    EXPECT_EQ(grid->columnCount(), 6);
    EXPECT_EQ(grid->columnWidth(1), 390);
    EXPECT_FALSE(grid->isColumnHidden(0));
    EXPECT_FALSE(grid->isColumnHidden(1));
    for (int column = 2; column <= 5; ++column) {
        EXPECT_TRUE(grid->isColumnHidden(column)) << column;
    }
    EXPECT_EQ(visibleRows(), 5) << "every section starts expanded";
    EXPECT_TRUE(test::saveScreenshot(*grid, QStringLiteral("vz-viewers-updater")));
}

TEST_F(UpdaterLogGridTest, SectionRowsColouredAndBold)
{
    showSample();
    const QImage shot = image();
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        QTreeWidgetItem* section = grid->topLevelItem(i);
        // The section's name runs across all columns instead of being cut at the narrow first one.
        EXPECT_TRUE(section->isFirstColumnSpanned());
        EXPECT_TRUE(section->font(0).bold());
        EXPECT_EQ(shot.pixelColor(rightEndOf(section)), QColor(222, 224, 239)) << "section " << i;
        const QPoint branch = grid->viewport()->mapTo(grid, grid->visualItemRect(section).topLeft() + QPoint(1, 1));
        EXPECT_EQ(shot.pixelColor(branch), QColor(222, 224, 239)) << "the button's area too";
        for (int line = 0; line < section->childCount(); ++line) {
            QTreeWidgetItem* child = section->child(line);
            EXPECT_FALSE(child->font(1).bold());
            // Shows that the colour belongs to the section rows and is not the grid's general
            // background.
            EXPECT_NE(shot.pixelColor(rightEndOf(child)), QColor(222, 224, 239)) << "line rows are not coloured";
        }
    }
}

TEST_F(UpdaterLogGridTest, RowsGrowWithTheWrappedText)
{
    showSample();
    QTreeWidgetItem* twoLines = grid->topLevelItem(0)->child(0);
    QTreeWidgetItem* oneLine = grid->topLevelItem(1)->child(0);
    const int lineSpacing = grid->fontMetrics().lineSpacing();
    EXPECT_EQ(grid->visualItemRect(oneLine).height(), grid->textRowHeight(oneLine->text(1)));
    // The first section's line wraps into two and the second section's first line fits in one, so
    // the heights differ by exactly one line spacing.
    EXPECT_EQ(grid->visualItemRect(twoLines).height() - grid->visualItemRect(oneLine).height(), lineSpacing);
    EXPECT_EQ(grid->textRowHeight(QString()), 20);

    // A narrower text column wraps more and the rows follow.
    const int before = grid->visualItemRect(oneLine).height();
    // Far narrower than the 390 pixels before, so a text that fitted in one line must now wrap.
    grid->setColumnWidth(1, 60);
    QApplication::processEvents();
    grid->grab(); // lays the rows out again
    EXPECT_GT(grid->visualItemRect(oneLine).height(), before);
}

// Rows of the image (grid coordinates) between top and bottom that hold text
// pixels within the text column.
int inkRows(const QImage& image, int left, int right, int top, int bottom)
{
    // Counts a pixel row once however much text it holds. Both ends are included, and top and
    // bottom are kept within the image.
    int rows = 0;
    for (int y = std::max(top, 0); y <= bottom && y < image.height(); ++y) {
        for (int x = left; x <= right && x < image.width(); ++x) {
            // Dark pixels count as text. Even the section colour 222, 224, 239 has a lightness of
            // about 230 and is not counted.
            if (image.pixelColor(x, y).lightness() < 128) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST_F(UpdaterLogGridTest, LineBreaksDrawnOnceAndInsideTheRow)
{
    // The layout is built by hand and given straight to the grid, so the line break does not
    // depend on a log file or its parsing.
    UpdaterLogLayout layout;
    layout.titles = QStringList {QStringLiteral("#"), QStringLiteral("Poruka")};
    layout.sections.append(UpdaterLogSection {
        QStringLiteral("A"), {QStringList {QStringLiteral("1"), QStringLiteral("Prvi red\r\nDrugi red")}}});
    grid->showLayout(layout);
    QApplication::processEvents();
    const QImage shot = image();
    const QRect row = grid->visualItemRect(grid->topLevelItem(0)->child(0));
    const QPoint topLeft = grid->viewport()->mapTo(grid, row.topLeft());
    const int left = topLeft.x() + grid->columnWidth(0);
    // The last pixel still inside the column, as inkRows includes its right end.
    const int right = left + grid->columnWidth(1) - 1;
    const int lineSpacing = grid->fontMetrics().lineSpacing();
    // The last line takes the font's full height, the one before it a line spacing, and 7 pixels
    // are added. With a spacing of 16 and a height of 15 that is 32 + 7 - 1 = 38.
    EXPECT_EQ(row.height(), 2 * lineSpacing + 7 + (grid->fontMetrics().height() - lineSpacing));
    EXPECT_GT(inkRows(shot, left, right, topLeft.y() + 2 + lineSpacing, topLeft.y() + row.height() - 1), 0)
        << "the second line is inside the row";
    // Searches three line spacings below the row, where a text drawn a second time or past its row
    // would show.
    EXPECT_EQ(inkRows(shot, left, right, topLeft.y() + row.height(), topLeft.y() + row.height() + 3 * lineSpacing), 0)
        << "nothing drawn below the row";
    EXPECT_TRUE(test::saveScreenshot(*grid, QStringLiteral("vz-viewers-updater-two-lines")));
}

TEST_F(UpdaterLogGridTest, PopupCollapsesAndExpandsAll)
{
    showSample();
    grid->Skupiprikaz1->trigger();
    EXPECT_EQ(visibleRows(), 2);
    for (int i = 0; i < grid->topLevelItemCount(); ++i) {
        EXPECT_FALSE(grid->topLevelItem(i)->isExpanded());
    }
    EXPECT_TRUE(test::saveScreenshot(*grid, QStringLiteral("vz-viewers-updater-collapsed")));
    grid->ProsiriPrikaz1->trigger();
    EXPECT_EQ(visibleRows(), 5);

    // The viewer's own methods must do the same as the menu actions.
    viewers->Skupiprikaz1Click();
    EXPECT_EQ(visibleRows(), 2);
    grid->topLevelItem(1)->setExpanded(true); // one section by hand
    // Two sections plus the two lines of the opened one.
    EXPECT_EQ(visibleRows(), 4);
    viewers->ProsiriPrikaz1Click();
    EXPECT_EQ(visibleRows(), 5);
}

} // namespace
} // namespace vz
