/*
 * Filters the mouse events of the attached widgets and moves the window for them. A left press is
 * only announced through pressed; the move begins when startMove is called in answer. If the
 * window system takes the move over, nothing more happens here; otherwise m_following makes the
 * filter move the window itself until a button is released.
 */
#include "app/WindowDragger.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace vz {

WindowDragger::WindowDragger(QWidget* window)
    : QObject(window)
    , m_window(window)
{
}

void WindowDragger::attach(QWidget* source)
{
    m_sources.insert(source);
    source->installEventFilter(this);
    // The set holds bare addresses, so a destroyed source has to leave it before its address can
    // be reused by another object.
    connect(source, &QObject::destroyed, this, [this](QObject* gone) { m_sources.remove(gone); });
}

bool WindowDragger::isAttached(const QWidget* source) const
{
    return m_sources.contains(source);
}

void WindowDragger::startMove(const QPoint& globalPos)
{
    ++m_moveRequests;
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    QWindow* handle = m_window->windowHandle();
    if (handle && handle->startSystemMove()) {
        return;
    }
    m_following = true;
    // With the window at (400,250) and the press at (500,300) the offset is (100,50); a mouse at
    // (520,310) then puts the window at (420,260).
    m_grabOffset = globalPos - m_window->pos();
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_sources.contains(watched)) {
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            break;
        }
        // Handled here, so an attached parent does not start a second move.
        mouse->accept();
        emit pressed(mouse->globalPosition().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        if (m_following) {
            m_window->move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_grabOffset);
            event->accept();
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_following) {
            m_following = false;
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vz
