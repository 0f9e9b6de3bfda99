#pragma once

#include <QColor>
#include <QGradient>
#include <QWidget>

#include <optional>

namespace vz {

// A panel filled with a linear gradient from one edge to the other, with an
// optional one-pixel line along its top or bottom edge: the window's bands,
// painted without a style sheet.
class BandPanel final : public QWidget {
public:
    enum class Direction { LeftToRight, TopToBottom };
    struct Line {
        Qt::Edge edge = Qt::BottomEdge; // top or bottom
        QColor colour;
    };

    BandPanel(QWidget* parent, Direction direction, QGradientStops stops, std::optional<Line> line = {});

    void setStops(QGradientStops stops);
    void setLine(std::optional<Line> line);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Direction m_direction;
    QGradientStops m_stops;
    std::optional<Line> m_line;
};

} // namespace vz
