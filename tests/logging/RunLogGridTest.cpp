/*
 * Lays out and paints run-log rows in a RunLogGrid and checks the result: column widths, row
 * heights for wrapped text, layout put off while hidden, row selection and the kind icons. The
 * tests add entries through the log and read sizes and pixels back from the grid, which is
 * attached to the log's model and already shown when a test body starts. Expected text heights
 * come from the grid's own font metrics, so they don't depend on which font the machine has. The
 * entries are followed by one closing empty row, 20 px high, which is also what an emptied log
 * shows.
 */
#include "app/RunLogGrid.h"

#include "common/TestHelpers.h"
#include "common/gui/Screenshot.h"
#include "logging/RunLog.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

namespace vz {
namespace {

const QString LongMessage = QStringLiteral(
    "Greška u preuzimanju sa lokacije http://127.0.0.1/updates/Modul14/Listograf.exe "
    "Could not connect to server: the connection was refused by the remote host after several attempts; "
    "the download will be tried again on the next run of the updater");

class RunLogGridTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // QApplication keeps a reference to argc and uses argv for as long as it lives, so both
        // are static instead of locals of this function.
        static int argc = 1;
        static char name[] = "test_runlog";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process. If one exists already it is used as it is,
        // s_app stays null and the teardown leaves it alone.
        if (!QApplication::instance()) {
            // The platform has to be chosen before the application is constructed; a value already
            // set in the environment wins.
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
                qputenv("QT_QPA_PLATFORM", "offscreen"); // never needs a display
            }
            s_app = std::make_unique<QApplication>(argc, argv);
        }
    }
    static void TearDownTestSuite() { s_app.reset(); }

    void SetUp() override
    {
        m_grid.setModel(&m_log.model());
        m_grid.resize(440, 320);
        m_grid.show();
    }

    // The rectangle is in viewport coordinates. To find the cell in an image of the whole grid,
    // the viewport's offset within the grid must be added.
    QRect cell(int row, int column) const { return m_grid.visualRect(m_log.model().index(row, column)); }

    static std::unique_ptr<QApplication> s_app;
    // The order of these three matters: the log is built on the clock, and the grid, declared
    // last, is destroyed before the log whose model it shows.
    test::FakeClock m_clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RunLog m_log {m_clock, test::serbianRegionalSettings()};
    RunLogGrid m_grid;
};

std::unique_ptr<QApplication> RunLogGridTest::s_app;

TEST_F(RunLogGridTest, LayoutOfTheColumnsAndRows)
{
    EXPECT_EQ(m_grid.objectName(), QStringLiteral("asgLog"));
    EXPECT_EQ(m_grid.columnWidth(0), 111);
    EXPECT_EQ(m_grid.columnWidth(1), 24);
    EXPECT_EQ(m_grid.columnWidth(2), 279);
    EXPECT_FALSE(m_grid.verticalHeader()->isVisible());
    EXPECT_TRUE(m_grid.horizontalHeader()->isVisible());
    ASSERT_EQ(m_grid.model()->rowCount(), 1);
    EXPECT_EQ(m_grid.rowHeight(0), 20) << "the empty row";
}

TEST_F(RunLogGridTest, RowsGrowWithTheWrappedMessage)
{
    m_log.AddLogEntry(QStringLiteral("Preuzet fajl: Listograf.exe"), TLogKind::lkOk);
    m_log.AddLogEntry(LongMessage, TLogKind::lkError);
    m_log.AddLogEntry(QStringLiteral("Greška u skriptu\r\nred 12"), TLogKind::lkError);
    m_log.AddLogEntry(QString(), TLogKind::lkInfo);

    const int lineSpacing = m_grid.fontMetrics().lineSpacing();
    const int oneLine = m_grid.rowHeight(0);
    // A row is as high as its text plus 7 px. With a line spacing of 15, a one-line row must stay
    // under 37 px and the long message must reach at least 52.
    EXPECT_GE(oneLine, m_grid.fontMetrics().height() + 7);
    EXPECT_LT(oneLine, 2 * lineSpacing + 7);
    EXPECT_GE(m_grid.rowHeight(1), 3 * lineSpacing + 7) << "the long message wraps to several lines";
    EXPECT_EQ(m_grid.rowHeight(2) - oneLine, lineSpacing) << "a line break adds exactly one line";
    EXPECT_EQ(m_grid.rowHeight(3), 20) << "an entry with an empty message";
    EXPECT_EQ(m_grid.rowHeight(4), 20) << "the closing empty row";

    // A wider message column needs fewer lines.
    const int narrow = m_grid.rowHeight(1);
    // The width goes to 800 and back to 279, so the height has to follow the column in both
    // directions, while the one-line row above stays as it was.
    m_grid.setColumnWidth(2, 800);
    EXPECT_LT(m_grid.rowHeight(1), narrow);
    EXPECT_EQ(m_grid.rowHeight(0), oneLine);
    m_grid.setColumnWidth(2, 279);
    EXPECT_EQ(m_grid.rowHeight(1), narrow);
}

// A word longer than the column (a path, an address) breaks inside itself
// and its row holds every line; before, it ran on in one line out of the cell.
TEST_F(RunLogGridTest, AWordLongerThanTheColumnWrapsAndItsRowHoldsEveryLine)
{
    const QString path = QStringLiteral("/opt/PoslovanjeKNT/Programi/") + QString(200, QLatin1Char('x'))
        + QStringLiteral("/Listograf.exe");
    m_log.AddLogEntry(QStringLiteral("Greška u kopiranju fajla ") + path, TLogKind::lkError);
    const int width = m_grid.columnWidth(2);
    // This is a lower bound that counts the path alone, without the words before it. If the path
    // measures 1694 px, 1694 / 279 + 1 gives 7 lines, and with a line spacing of 15 the row needs
    // at least 112 px.
    const int lines = m_grid.fontMetrics().horizontalAdvance(path) / width + 1;
    EXPECT_GE(m_grid.rowHeight(0), lines * m_grid.fontMetrics().lineSpacing() + 7);
    EXPECT_EQ(m_grid.rowHeight(0),
        RunLogGrid::wrappedTextHeight(m_grid.font(), m_log.model().index(0, 2).data().toString(), width) + 7);
}

// The time column takes its widest stamp: no last digit is cut.
TEST_F(RunLogGridTest, TheTimeColumnGrowsToItsWidestStamp)
{
    m_clock.set(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)));
    m_log.AddLogEntry(QStringLiteral("Ažuriranje - START"), TLogKind::lkInfo);
    QFont large = m_grid.font();
    large.setPointSize(14);
    // The font grows between the two entries, so the width is checked against a stamp measured in
    // the larger font and not the one the grid started with.
    m_grid.setFont(large);
    m_log.AddLogEntry(QStringLiteral("Ažuriranje - Završeno"), TLogKind::lkInfo);
    const QString stamp = m_log.model().index(1, 0).data().toString();
    EXPECT_GE(m_grid.columnWidth(0), m_grid.fontMetrics().horizontalAdvance(stamp) + 4);
    // The time column gets its extra width without taking it from the messages, whose wrapping
    // would change with their column.
    EXPECT_EQ(m_grid.columnWidth(2), 279) << "the message column keeps its width";
}

TEST_F(RunLogGridTest, EmptyingTheGridBringsBackOneShortRow)
{
    m_log.AddLogEntry(LongMessage, TLogKind::lkError);
    // Without a tall row to begin with, the short row expected after clearing would prove nothing.
    ASSERT_GT(m_grid.rowHeight(0), 20);
    m_log.clearGrid();
    ASSERT_EQ(m_grid.model()->rowCount(), 1);
    EXPECT_EQ(m_grid.rowHeight(0), 20);
    // The new entry takes row 0 again and pushes the empty row to row 1, so neither may keep a
    // height from before the clearing.
    m_log.AddLogEntry(LongMessage, TLogKind::lkError);
    EXPECT_GT(m_grid.rowHeight(0), 20);
    EXPECT_EQ(m_grid.rowHeight(1), 20);
}

// A resident instance adds a row per check while it waits in the tray: the
// rows nobody sees are laid out when the grid is shown, in their order and
// with their heights as a grid shown all along has them, also after the
// oldest rows went.
TEST_F(RunLogGridTest, RowsAddedWhileHiddenAreLaidOutWhenShown)
{
    // A second view on the same model that is not hidden during the test; its row heights are the
    // reference for m_grid.
    RunLogGrid shownAllAlong;
    shownAllAlong.setModel(&m_log.model());
    shownAllAlong.resize(440, 320);
    shownAllAlong.show();
    // Differing rows are counted, not expected one by one, so a broken layout gives one failure
    // instead of one per row. The ASSERT leaves only this lambda; the calling test goes on.
    const auto expectSameLayout = [&] {
        ASSERT_EQ(m_grid.model()->rowCount(), shownAllAlong.model()->rowCount());
        int differing = 0;
        for (int row = 0; row < m_grid.model()->rowCount(); ++row) {
            differing += m_grid.rowHeight(row) != shownAllAlong.rowHeight(row) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(m_grid.columnWidth(0), shownAllAlong.columnWidth(0));
    };
    m_log.AddLogEntry(QStringLiteral("Internet konekcija aktivna"), TLogKind::lkInfo);
    m_grid.hide();
    // The stamp changes as well while the grid is hidden, so the width of the time column has to
    // catch up along with the row heights.
    m_clock.set(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)));
    m_log.AddLogEntry(LongMessage, TLogKind::lkError);
    m_log.AddLogEntry(QStringLiteral("Greška u skriptu\r\nred 12"), TLogKind::lkError);
    // Shows that row 1 really needs more than the default height, so that finding the default in
    // the hidden grid means its layout was put off.
    ASSERT_GT(shownAllAlong.rowHeight(1), RunLogGrid::DefaultRowHeight);
    EXPECT_EQ(m_grid.rowHeight(1), RunLogGrid::DefaultRowHeight) << "nothing laid out while hidden";
    m_grid.show();
    expectSameLayout();
    EXPECT_EQ(m_grid.model()->index(1, 2).data().toString(), LongMessage);
    EXPECT_TRUE(test::saveScreenshot(m_grid, QStringLiteral("vz-runlog-grid-shown-after-hidden")));

    m_grid.hide();
    // The log holds three entries already, so adding MaxEntries more pushes those three out. The
    // tall rows at 3, 10, 17 and so on would expose heights that had slipped to a neighbouring
    // row. The check of the last row below needs (MaxEntries - 1) % 7 to differ from 3, or that
    // row would hold the long message.
    for (int i = 0; i < RunLogModel::MaxEntries; ++i) {
        m_log.AddLogEntry(i % 7 == 3 ? LongMessage : QStringLiteral("Provera %1").arg(i), TLogKind::lkInfo);
    }
    m_grid.show();
    expectSameLayout();
    EXPECT_EQ(m_grid.model()->index(0, 2).data().toString(), QStringLiteral("Provera 0")) << "the oldest went";
    EXPECT_EQ(m_grid.model()->index(RunLogModel::MaxEntries - 1, 2).data().toString(),
        QStringLiteral("Provera %1").arg(RunLogModel::MaxEntries - 1));

    // Emptied while hidden: the one empty row is short again once shown.
    m_grid.hide();
    m_log.clearGrid();
    m_grid.show();
    EXPECT_EQ(m_grid.rowHeight(0), RunLogGrid::DefaultRowHeight);
}

TEST_F(RunLogGridTest, AClickSelectsTheWholeRow)
{
    m_log.AddLogEntry(QStringLiteral("prvi"), TLogKind::lkOk);
    m_log.AddLogEntry(QStringLiteral("drugi"), TLogKind::lkInfo);
    const QPoint point = cell(1, 2).center();
    // An item view takes its mouse events through the viewport, so the events go there with
    // viewport coordinates. The release names no held button, because the left one is up by then.
    QMouseEvent press(QEvent::MouseButtonPress, point, m_grid.viewport()->mapToGlobal(point), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, point, m_grid.viewport()->mapToGlobal(point), Qt::LeftButton,
        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(m_grid.viewport(), &press);
    QApplication::sendEvent(m_grid.viewport(), &release);
    const QModelIndexList selected = m_grid.selectionModel()->selectedIndexes();
    // One index for each of the three columns: the click on the message also selected the time and
    // the icon of its row.
    ASSERT_EQ(selected.size(), 3);
    for (const QModelIndex& index : selected) {
        EXPECT_EQ(index.row(), 1);
    }
}

struct ColourCount {
    int red = 0;
    int green = 0;
    int blue = 0;
};

// Both loop bounds are inclusive, as QRect's bottom() and right() are the last pixels inside. The
// limits exclude each other, so a pixel counts for one colour at most: (200, 40, 40) is red, (60,
// 150, 220) is blue, and white, black or grey count for none.
ColourCount countIconColours(const QImage& image, const QRect& area)
{
    ColourCount count;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count.red += c.red() > 150 && c.green() < 100 && c.blue() < 100;
            count.green += c.green() > 120 && c.red() < 100 && c.blue() < 100;
            count.blue += c.blue() > 150 && c.red() < 100 && c.green() < 160;
        }
    }
    return count;
}

TEST_F(RunLogGridTest, KindIconsAreDrawnCentredInTheirCell)
{
    m_log.AddLogEntry(QStringLiteral("Preuzet fajl: Listograf.exe"), TLogKind::lkOk);
    m_log.AddLogEntry(LongMessage, TLogKind::lkError);
    m_log.AddLogEntry(QStringLiteral("Ažuriranje - START\nsa dva reda"), TLogKind::lkInfo);
    // The highlight of a selected or current row could add coloured pixels to the counts.
    m_grid.clearSelection();
    m_grid.setCurrentIndex({});

    // The image covers the whole grid with its header, so cell positions have to be moved by the
    // viewport's origin.
    const QImage shot = m_grid.grab().toImage();
    ASSERT_TRUE(test::saveScreenshot(shot, QStringLiteral("vz-runlog-grid")));
    const QPoint origin = m_grid.viewport()->mapTo(&m_grid, QPoint(0, 0));
    // The 16 px square an icon should fill, in image coordinates. In a cell of 24 by 20 px it
    // leaves 4 px at either side and 2 px above and below.
    const auto iconArea = [&](int row) {
        QRect icon(0, 0, 16, 16);
        icon.moveCenter(cell(row, 1).center());
        return icon.translated(origin);
    };
    const auto around = [&](int row) { return iconArea(row).adjusted(-4, -4, 4, 4); };

    const ColourCount ok = countIconColours(shot, iconArea(0));
    const ColourCount error = countIconColours(shot, iconArea(1));
    const ColourCount info = countIconColours(shot, iconArea(2));
    const ColourCount empty = countIconColours(shot, around(3));
    EXPECT_GT(ok.green, 15);
    EXPECT_EQ(ok.red + ok.blue, 0);
    EXPECT_GT(error.red, 80);
    EXPECT_EQ(error.green + error.blue, 0);
    EXPECT_GT(info.blue, 80);
    EXPECT_EQ(info.red + info.green, 0);
    EXPECT_EQ(empty.red + empty.green + empty.blue, 0);

    // Nothing of the icon falls outside its 16 px square, so it is centred in the tall row too.
    const QRect errorIcon = iconArea(1);
    // The strip runs from the cell's top down to the icon. The cell is in viewport and the icon in
    // image coordinates, hence the origin: with the cell's top at 20, its height 60 and the origin
    // at 24, the icon starts at 66 and the strip covers the 22 px from 44 to 65.
    const ColourCount outside = countIconColours(shot,
        QRect(errorIcon.left(), cell(1, 1).top() + origin.y(), 16, errorIcon.top() - cell(1, 1).top() - origin.y()));
    EXPECT_EQ(outside.red, 0);
    // In a row of only 20 px the strip above would be too thin to tell a centred icon from one at
    // the top.
    EXPECT_GT(cell(1, 1).height(), 40);
}

} // namespace
} // namespace vz
