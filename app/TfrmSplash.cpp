#include "app/TfrmSplash.h"

#include "app/Icons.h"

#include <QLinearGradient>
#include <QPainter>

#include <utility>

namespace vz {

TfrmSplash::TfrmSplash()
    : QSplashScreen(card())
{
    m_paintWaitLimit.setSingleShot(true);
    m_paintWaitLimit.setInterval(PaintWaitLimitMs);
    connect(&m_paintWaitLimit, &QTimer::timeout, this, &TfrmSplash::runAfterPaint);
}

void TfrmSplash::afterFirstPaint(std::function<void()> then)
{
    m_afterFirstPaint = std::move(then);
    m_paintWaitLimit.start();
}

void TfrmSplash::paintEvent(QPaintEvent* event)
{
    QSplashScreen::paintEvent(event);
    if (!m_withTexts) {
        // The card reaches the screen before the font configuration is read
        // (some milliseconds before the program's first text); the texts
        // follow in the next paint, and start-up goes on after that one.
        m_withTexts = true;
        QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
        return;
    }
    QPainter painter(this);
    drawTexts(painter);
    if (m_afterFirstPaint) {
        // Queued: it runs once this paint has reached the screen.
        m_paintWaitLimit.stop();
        QTimer::singleShot(0, this, &TfrmSplash::runAfterPaint);
    }
}

void TfrmSplash::runAfterPaint()
{
    m_paintWaitLimit.stop();
    // Taken first: what it starts may delete this splash.
    if (std::function<void()> then = std::exchange(m_afterFirstPaint, {})) {
        then();
    }
}

QPixmap TfrmSplash::card()
{
    QPixmap pixmap(380, 180);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 380, 180);
    gradient.setColorAt(0, QColor(0x1d, 0x4f, 0x91));
    gradient.setColorAt(1, QColor(0x2c, 0x5f, 0x9e)); // white text reads on every part of it
    painter.fillRect(pixmap.rect(), gradient);
    painter.drawPixmap(24, 24, Icons::application().pixmap(48, 48));
    return pixmap;
}

void TfrmSplash::drawTexts(QPainter& painter)
{
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPointSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(88, 24, 280, 48), Qt::AlignVCenter, QStringLiteral("VazaZezaduz"));
    font.setPointSize(9);
    font.setBold(false);
    painter.setFont(font);
    painter.drawText(QRect(24, 110, 330, 20), Qt::AlignLeft, QStringLiteral("Učitavanje parametara"));
    painter.drawText(QRect(24, 132, 330, 20), Qt::AlignLeft, QStringLiteral("Provera konekcije"));
}

} // namespace vz
