#pragma once

#include <QObject>
#include <QPoint>
#include <QSet>

class QWidget;

namespace vz {

// Lets the user drag a frameless window by the widgets attached to it: a
// press of the left button on one of them (or on a child that leaves the press
// unhandled) asks the window system to move the window. Where the window
// system cannot, the window follows the mouse until the button is released.
class WindowDragger : public QObject {
    Q_OBJECT

public:
    explicit WindowDragger(QWidget* window);

    void attach(QWidget* source);
    bool isAttached(const QWidget* source) const;

    // Releases the mouse and starts the move from the given screen point.
    void startMove(const QPoint& globalPos);

    int moveRequests() const { return m_moveRequests; }
    bool isFollowingMouse() const { return m_following; }

signals:
    void pressed(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    QSet<const QObject*> m_sources;
    int m_moveRequests = 0;
    bool m_following = false;
    QPoint m_grabOffset;
};

} // namespace vz
