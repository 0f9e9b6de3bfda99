/*
 * Paints a band in one go, gradient first and the line over it; the setters store the new values
 * and ask Qt for a repaint.
 */
#include "app/BandPanel.h"

#include <QLinearGradient>
#include <QPainter>

#include <utility>

namespace vz {

BandPanel::BandPanel(QWidget* parent, Direction direction, QGradientStops stops, std::optional<Line> line)
    : QWidget(parent)
    , m_direction(direction)
    , m_stops(std::move(stops))
    , m_line(line)
{
    // Qt erases nothing beneath this widget, so paintEvent has to cover the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void BandPanel::setStops(QGradientStops stops)
{
    m_stops = std::move(stops);
    update();
}

void BandPanel::setLine(std::optional<Line> line)
{
    m_line = line;
    update();
}

void BandPanel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    QLinearGradient gradient(
        0, 0, m_direction == Direction::LeftToRight ? 1 : 0, m_direction == Direction::TopToBottom ? 1 : 0);
    // Object mode stretches 0 to 1 over the filled rectangle, so the stops fit a band of any size.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setStops(m_stops);
    painter.fillRect(rect(), gradient);
    if (m_line) {
        const int y = m_line->edge == Qt::TopEdge ? 0 : height() - 1;
        painter.fillRect(0, y, width(), 1, m_line->colour);
    }
}

} // namespace vz
