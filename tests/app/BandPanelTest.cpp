/*
 * Paints a BandPanel into an image and checks single pixels of it: the gradient's two ends, the
 * edge line, and the colours after a change. A table covers both directions with and without a
 * line, and a last panel is changed after construction.
 */
#include "app/BandPanel.h"

#include <QImage>

#include <gtest/gtest.h>

namespace vz {
namespace {

QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The bands of the window are painted by the panel itself: the gradient runs
// edge to edge in its direction, the line lies on its edge, a theme change
// paints the new colours.
TEST(BandPanelTest, PaintsItsGradientEdgeToEdgeAndItsLine)
{
    const QGradientStops redToBlue {{0, QColor(255, 0, 0)}, {1, QColor(0, 0, 255)}};
    // The points fit a 120 by 30 panel, so x runs to 119 and y to 29. With a line on the top edge
    // the gradient's start is sampled at y 1, since row 0 belongs to the line.
    const struct {
        BandPanel::Direction direction;
        std::optional<BandPanel::Line> line;
        QPoint start;
        QPoint end;
        QPoint onLine;
    } cases[] = {
        {BandPanel::Direction::LeftToRight, BandPanel::Line {Qt::BottomEdge, Qt::green}, {0, 5}, {119, 5}, {60, 29}},
        {BandPanel::Direction::TopToBottom, BandPanel::Line {Qt::TopEdge, Qt::green}, {60, 1}, {60, 29}, {60, 0}},
        {BandPanel::Direction::TopToBottom, std::nullopt, {60, 0}, {60, 29}, {-1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.direction));
        BandPanel band(nullptr, c.direction, redToBlue, c.line);
        band.resize(120, 30);
        const QImage image = band.grab().toImage();
        // A margin of 25 is left because the first and last pixels need not hit the pure end
        // colours of the gradient exactly.
        EXPECT_GT(at(image, c.start.x(), c.start.y()).red(), 230);
        EXPECT_LT(at(image, c.start.x(), c.start.y()).blue(), 25);
        EXPECT_GT(at(image, c.end.x(), c.end.y()).blue(), 230);
        EXPECT_LT(at(image, c.end.x(), c.end.y()).red(), 25);
        if (c.line) {
            EXPECT_EQ(at(image, c.onLine.x(), c.onLine.y()), QColor(Qt::green));
        } else {
            // Without a line the top row shows the gradient, and red to blue has no green in it.
            EXPECT_NE(at(image, 60, 0).green(), 255);
        }
    }

    BandPanel band(nullptr, BandPanel::Direction::LeftToRight, redToBlue);
    band.resize(120, 30);
    // Black stops and a white line share nothing with the red, blue and green used above, so a
    // leftover of the old painting would show.
    band.setStops({{0, Qt::black}, {1, Qt::black}});
    band.setLine(BandPanel::Line {Qt::BottomEdge, Qt::white});
    const QImage image = band.grab().toImage();
    EXPECT_EQ(at(image, 60, 10), QColor(Qt::black));
    EXPECT_EQ(at(image, 60, 29), QColor(Qt::white));
}

} // namespace
} // namespace vz
