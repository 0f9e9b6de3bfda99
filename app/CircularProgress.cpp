/*
 * Draws a ring of dots whose bright one moves on with each timer tick; starting resets it to the
 * first dot and shows the widget, stopping hides it.
 */
#include "app/CircularProgress.h"

#include <QPainter>
#include <QtMath>

namespace vz {

CircularProgress::CircularProgress(QWidget* parent)
    : QWidget(parent)
{
    m_timer.setInterval(StepMs);
    connect(&m_timer, &QTimer::timeout, this, &CircularProgress::step);
    hide();
}

void CircularProgress::start()
{
    m_position = 0;
    m_timer.start();
    show();
}

void CircularProgress::stop()
{
    m_timer.stop();
    hide();
}

void CircularProgress::step()
{
    m_position = (m_position + 1) % Dots;
    update();
}

void CircularProgress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal side = qMin(width(), height());
    const qreal dot = side / 9.0;
    // The dots have radius side / 9, so the ring's outer edge just touches the shorter side.
    const qreal radius = side / 2.0 - dot;
    const QPointF centre(width() / 2.0, height() / 2.0);
    for (int i = 0; i < Dots; ++i) {
        // The dots behind the bright one fade, so the ring seems to turn.
        const int behind = (m_position - i + Dots) % Dots;
        QColor colour(0x1d, 0x4f, 0x91);
        // Opacity drops from 1.0 by 0.2 per dot and stays at 0.15 from the fifth dot behind.
        colour.setAlphaF(qMax(0.15, 1.0 - behind * 0.2));
        painter.setBrush(colour);
        const qreal angle = qDegreesToRadians(360.0 * i / Dots - 90.0);
        painter.drawEllipse(centre + QPointF(radius * qCos(angle), radius * qSin(angle)), dot, dot);
    }
}

} // namespace vz
