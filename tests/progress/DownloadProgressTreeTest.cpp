/*
 * Checks the download progress as it is really painted, in a tree widget with three rows and a
 * status column. The display turns transfer events into calls on the tree view, and the tests read
 * the result back three ways: the percentage stored in the model, the text of the item and the
 * pixels of a grabbed image. The parameterised tests at the end run a real transfer from a local
 * HTTP server through the same chain, with a recording view placed between the display and the
 * tree.
 */
#include "app/progress/DownloadProgressDelegate.h"
#include "app/progress/TreeDownloadProgressView.h"
#include "logging/progress/DownloadProgressDisplay.h"
#include "run/RunState.h"

#include "RecordingProgressView.h"
#include "common/TestHelpers.h"
#include "common/gui/Screenshot.h"
#include "common/http/TestHttpServer.h"
#include "platform/http/PlainHttpClient.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace vz {
namespace {

// lvUpdProgData as the download page builds it, with three offered modules.
class DownloadProgressTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.setRootIsDecorated(false);
        list.setHeaderLabels({QStringLiteral("Fajl"), QStringLiteral("Verzija"), QStringLiteral("Status")});
        // Otherwise the last column would stretch to the widget's edge, and the pixel limits below
        // count on a width of 148.
        list.header()->setStretchLastSection(false);
        list.setColumnWidth(0, 145);
        list.setColumnWidth(1, 90);
        list.setColumnWidth(2, 148);
        list.resize(456, 200);
        for (const QString& file :
            {QStringLiteral("Merkantor.exe"), QStringLiteral("Listograf.exe"), QStringLiteral("Dokumenti")}) {
            auto* item = new QTreeWidgetItem(QStringList {file, QStringLiteral("2.1.0.7"), QString()});
            item->setTextAlignment(1, Qt::AlignCenter);
            item->setTextAlignment(2, Qt::AlignCenter);
            list.addTopLevelItem(item);
        }
        list.show();
        // The item rectangles and the grabbed images depend on a finished layout, so the pending
        // show and resize events are handled first.
        QApplication::processEvents();
        state.DownloadListIndex = 1;
    }

    // visualItemRect and columnViewportPosition count from the viewport, but a grab of the list
    // includes the header and frame. Adding the viewport's position turns the cell into image
    // coordinates.
    QRect statusCell(int row) const
    {
        const QRect rect = list.visualItemRect(list.topLevelItem(row));
        const int left = list.columnViewportPosition(2);
        return QRect(left, rect.top(), list.columnWidth(2), rect.height()).translated(list.viewport()->pos());
    }

    // Columns of the cell's middle line painted in the highlight colour (the bar's fill).
    int filledColumns(const QImage& image, int row) const
    {
        const QRect cell = statusCell(row);
        const QColor fill = list.palette().color(QPalette::Highlight);
        int filled = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            // The line sampled lies three pixels below the top of the cell.
            const QColor pixel = image.pixelColor(x, cell.top() + 3);
            // The hue may differ by less than 20 degrees to allow for shading by the style. The
            // saturation limit leaves out greys, whose hue is -1 in Qt and could pass as close to
            // a red.
            if (std::abs(pixel.hue() - fill.hue()) < 20 && pixel.saturation() > 60) {
                ++filled;
            }
        }
        return filled;
    }

    // Empty when the cell has no bar, which is different from a bar at 0 percent.
    std::optional<int> bar(int row) const { return DownloadProgressDelegate::barPercent(list.model()->index(row, 2)); }

    QTreeWidget list;
    RunState state;
};

TEST_F(DownloadProgressTreeTest, BarOverTheStatusCellUntilTheEnd)
{
    TreeDownloadProgressView view(&list);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    // Taken before the transfer, so that the end can be compared with whatever the cell shows in
    // that colour without a bar.
    const int emptyFill = filledColumns(list.grab().toImage(), 1);

    display.IdHTTP1WorkBegin(1000);
    EXPECT_EQ(bar(1), 0);
    display.IdHTTP1Work(500);
    EXPECT_EQ(bar(1), 50);
    const QImage half = list.grab().toImage();
    EXPECT_TRUE(test::saveScreenshot(half, QStringLiteral("vz-viewers-progress-50")));
    const int halfFill = filledColumns(half, 1);
    // Half of the 148 pixel column is 74, so between 55 and 93 filled columns pass.
    EXPECT_GT(halfFill, 148 / 2 - 20);
    EXPECT_LT(halfFill, 148 / 2 + 20);
    EXPECT_EQ(filledColumns(half, 0), 0) << "other rows have no bar";

    display.IdHTTP1Work(1000);
    const int fullFill = filledColumns(list.grab().toImage(), 1);
    EXPECT_GT(fullFill, 148 - 20);
    EXPECT_LE(fullFill, 148 - DownloadProgressDelegate::RightGap) << "the bar ends 3 px before the cell's edge";

    display.IdHTTP1WorkEnd();
    EXPECT_FALSE(bar(1)) << "no bar left behind";
    EXPECT_EQ(list.topLevelItem(1)->text(2), QStringLiteral("Završeno"));
    const QImage ended = list.grab().toImage();
    EXPECT_TRUE(test::saveScreenshot(ended, QStringLiteral("vz-viewers-progress-end")));
    // The pixels must be back to the starting count too: clearing the model alone would not prove
    // that the cell was repainted.
    EXPECT_EQ(filledColumns(ended, 1), emptyFill);
    EXPECT_EQ(list.topLevelItem(0)->text(2), QString());
    EXPECT_EQ(list.topLevelItem(2)->text(2), QString());
}

TEST_F(DownloadProgressTreeTest, UnknownSizeShowsTheTextOnly)
{
    TreeDownloadProgressView view(&list);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    display.IdHTTP1WorkBegin(-1);
    display.IdHTTP1Work(300);
    EXPECT_FALSE(bar(1));
    EXPECT_EQ(list.topLevelItem(1)->text(2), QStringLiteral("Preuzimanje u toku..."));
    EXPECT_TRUE(test::saveScreenshot(list, QStringLiteral("vz-viewers-progress-unknown")));
    display.IdHTTP1WorkEnd();
    EXPECT_EQ(list.topLevelItem(1)->text(2), QStringLiteral("Završeno"));
}

TEST_F(DownloadProgressTreeTest, IndexBeyondTheLastRowChangesNothing)
{
    TreeDownloadProgressView view(&list);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    // Set after the display was built, which works because the display looks the index up when an
    // event comes. Valid rows are 0 to 2.
    state.DownloadListIndex = 3;
    display.IdHTTP1WorkBegin(1000);
    display.IdHTTP1Work(500);
    display.IdHTTP1WorkEnd();
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(bar(row));
        EXPECT_EQ(list.topLevelItem(row)->text(2), QString());
    }
}

struct HttpCase {
    const char* name;
    bool withContentLength;
    QString firstStatus;
};

// The base is already a gtest fixture, so only the parameter interface is added; deriving from
// TestWithParam would bring in a second Test base.
class DownloadProgressOverHttp : public DownloadProgressTreeTest, public ::testing::WithParamInterface<HttpCase> { };

TEST_P(DownloadProgressOverHttp, RealDownloadEndsWithoutBar)
{
    test::TestHttpServer server;
    test::TestHttpServer::Reply reply;
    reply.body = QByteArray(200'000, 'x');
    reply.withContentLength = GetParam().withContentLength;
    server.setReply(QStringLiteral("/Modul14/Listograf.exe"), reply);

    TreeDownloadProgressView treeView(&list);
    // The row count of 0 is not used here, because with a view to forward to the recorder asks
    // that one for its rows.
    test::RecordingProgressView view(0, &treeView);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    PlainHttpClient client;
    QBuffer body;
    body.open(QIODevice::WriteOnly);
    client.get(server.url(QStringLiteral("/Modul14/Listograf.exe")), body, display.asHttpProgress());

    EXPECT_EQ(body.size(), 200'000);
    // front() and back() need a non-empty list, so the test stops here if nothing was recorded.
    ASSERT_FALSE(view.calls.isEmpty());
    EXPECT_EQ(view.calls.front(), GetParam().firstStatus);
    EXPECT_EQ(view.calls.back(), QStringLiteral("status 1 Završeno"));
    // removeDuplicates changes the list and returns how many entries it took out, so it comes
    // after the checks of the first and last call. It also finds repeats that are not neighbours.
    EXPECT_EQ(view.calls.removeDuplicates(), 0) << "each change shown once: " << view.calls.join(u'|').toStdString();
    EXPECT_FALSE(bar(1));
    EXPECT_EQ(list.topLevelItem(1)->text(2), QStringLiteral("Završeno"));
}

INSTANTIATE_TEST_SUITE_P(Server, DownloadProgressOverHttp,
    ::testing::Values(HttpCase {"SizeAnnounced", true, QStringLiteral("bar 1 0")},
        HttpCase {"SizeNotAnnounced", false, QStringLiteral("status 1 Preuzimanje u toku...")}),
    [](const ::testing::TestParamInfo<HttpCase>& tested) { return std::string(tested.param.name); });

} // namespace
} // namespace vz
