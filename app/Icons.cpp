/*
 * Paints the program's pictures with QPainter at whatever size is asked for. Shapes are mostly
 * given as fractions of that size, so they scale together, and each starts from a transparent
 * canvas. The round signs share one disc painter that takes the mark as a callback, and the two
 * application icons share one drawing that differs in body colour. Since QPixmap is used, the
 * application object must exist before a picture is requested.
 */
#include "app/Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace vz::Icons {

namespace {

QPixmap canvas(int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap has undefined content, so it is cleared before anything is painted.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

QPixmap disc(int size, const QColor& fill, const std::function<void(QPainter&, qreal)>& mark)
{
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(fill.darker(130));
    painter.setBrush(fill);
    // The half-pixel inset keeps the one-pixel outline inside the pixmap.
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    mark(painter, size);
    return pixmap;
}

QPen whitePen(qreal size)
{
    // A size of 24 gives a stroke of about 3.4; below 10.5 the minimum of 1.5 takes over. The
    // round cap also makes a single drawn point a round dot.
    return QPen(Qt::white, qMax(1.5, size / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPixmap appPixmap(int size, const QColor& body)
{
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
    // Two arrows going round: an update.
    painter.setPen(whitePen(size));
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(size * 0.22, size * 0.22, size * 0.56, size * 0.56);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. The arcs cover
    // 30 to 180 and 210 to 360 degrees, which leaves two gaps of 30 degrees.
    painter.drawArc(arc, 30 * 16, 150 * 16);
    painter.drawArc(arc, 210 * 16, 150 * 16);
    return pixmap;
}

const QColor ApplicationBody(20, 90, 170);

QIcon appIcon(const QColor& body)
{
    QIcon icon;
    // Several sizes are drawn separately, so small icons need not be scaled down from a large one.
    for (int size : {16, 24, 32, 48}) {
        icon.addPixmap(appPixmap(size, body));
    }
    return icon;
}

} // namespace

QPixmap info(int size)
{
    return disc(size, QColor(30, 110, 220), [](QPainter& p, qreal s) {
        p.setPen(whitePen(s));
        p.drawLine(QPointF(s / 2, s * 0.45), QPointF(s / 2, s * 0.75));
        p.drawPoint(QPointF(s / 2, s * 0.27));
    });
}

QPixmap error(int size)
{
    return disc(size, QColor(220, 30, 30), [](QPainter& p, qreal s) {
        p.setPen(whitePen(s));
        p.drawLine(QPointF(s * 0.32, s * 0.32), QPointF(s * 0.68, s * 0.68));
        p.drawLine(QPointF(s * 0.68, s * 0.32), QPointF(s * 0.32, s * 0.68));
    });
}

QPixmap ok(int size)
{
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 160, 40), qMax(2.0, size / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick;
    tick.moveTo(size * 0.18, size * 0.55);
    tick.lineTo(size * 0.42, size * 0.78);
    tick.lineTo(size * 0.84, size * 0.22);
    painter.drawPath(tick);
    return pixmap;
}

QPixmap stop(int size)
{
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // Starting at 22.5 degrees puts flat sides, not corners, at the top, bottom, left and
        // right.
        const qreal angle = qDegreesToRadians(22.5 + 45.0 * i);
        octagon << QPointF(size / 2.0 + size / 2.1 * qCos(angle), size / 2.0 + size / 2.1 * qSin(angle));
    }
    painter.setPen(QColor(150, 0, 0));
    painter.setBrush(QColor(215, 20, 20));
    painter.drawPolygon(octagon);
    painter.setPen(whitePen(size));
    painter.drawLine(QPointF(size * 0.28, size / 2.0), QPointF(size * 0.72, size / 2.0));
    return pixmap;
}

QPixmap minimize(int size)
{
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setPen(QPen(QColor(0x1d, 0x4f, 0x91), 2));
    painter.drawRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    painter.drawLine(QPointF(size * 0.25, size * 0.7), QPointF(size * 0.75, size * 0.7));
    return pixmap;
}

QPixmap settings(int size)
{
    QPixmap pixmap = canvas(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the origin in the middle, each turn of 45 degrees adds to the last, and the same
    // rectangle yields eight teeth.
    painter.translate(size / 2.0, size / 2.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(90, 90, 100));
    for (int i = 0; i < 8; ++i) {
        painter.drawRect(QRectF(-size * 0.07, -size * 0.46, size * 0.14, size * 0.2));
        painter.rotate(45);
    }
    // The teeth reach inwards to 0.26 of the size and the disc outwards to 0.32, so they join
    // without a gap.
    painter.drawEllipse(QPointF(0, 0), size * 0.32, size * 0.32);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(0, 0), size * 0.13, size * 0.13);
    return pixmap;
}

QPixmap applicationPixmap(int size)
{
    return appPixmap(size, ApplicationBody);
}

QIcon application()
{
    return appIcon(ApplicationBody);
}

QIcon applicationPending()
{
    return appIcon(QColor(230, 140, 20));
}

} // namespace vz::Icons
