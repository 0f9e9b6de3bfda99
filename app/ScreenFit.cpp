#include "app/ScreenFit.h"

#include <QScreen>
#include <QScrollArea>
#include <QWidget>

namespace vz::ScreenFit {

namespace {

QRect availableArea(const QWidget* window)
{
    const QScreen* display = window->screen();
    return display ? display->availableGeometry() : QRect();
}

QPoint clampedInto(const QRect& area, const QRect& frame)
{
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    return {x, y};
}

} // namespace

void fitAndCentre(QWidget* window, QWidget* client)
{
    const QRect area = availableArea(window);
    if (area.isEmpty()) {
        return;
    }
    // The frame a window manager adds comes off the room the content gets.
    const QSize frame = window->frameGeometry().size() - window->size();
    const QSize room = area.size() - frame;
    auto* scroller = window->findChild<QScrollArea*>(QStringLiteral("scrClient"), Qt::FindDirectChildrenOnly);
    const QSize fitted = client->size().boundedTo(room);
    if (fitted != client->size() && !scroller) {
        scroller = new QScrollArea(window);
        scroller->setObjectName(QStringLiteral("scrClient"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which it scrolls into view
        scroller->setWidget(client);
        scroller->show();
    }
    if (scroller) {
        scroller->setGeometry(QRect(QPoint(0, 0), fitted));
    }
    window->setFixedSize(fitted);
    QRect placed = window->frameGeometry();
    placed.moveCenter(area.center());
    window->move(clampedInto(area, placed));
}

void keepOnScreen(QWidget* window)
{
    const QRect area = availableArea(window);
    if (area.isEmpty()) {
        return;
    }
    window->move(clampedInto(area, window->frameGeometry()));
}

} // namespace vz::ScreenFit
