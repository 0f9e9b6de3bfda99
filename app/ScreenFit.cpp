#include "app/ScreenFit.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>

#include <QWidget>
#include <algorithm>

namespace vz::ScreenFit {

namespace {

// Brings the focused control into view once, with margins that suit it;
// QScrollArea's own Tab handling would centre it again with wide margins.
class ClientScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    bool focusNextPrevChild(bool next) override { return QWidget::focusNextPrevChild(next); }
};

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
    const QSize natural = client->size();
    QSize fitted = natural.boundedTo(room);
    if (fitted != natural) {
        // Room for the scroll bar of the side that scrolls, where there is room.
        const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, window);
        if (fitted.height() < natural.height()) {
            fitted.setWidth(std::min(natural.width() + bar, room.width()));
        }
        if (fitted.width() < natural.width()) {
            fitted.setHeight(std::min(natural.height() + bar, room.height()));
        }
    }
    if (fitted != natural && !scroller) {
        scroller = new ClientScrollArea(window);
        scroller->setObjectName(QStringLiteral("scrClient"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setFocusPolicy(Qt::NoFocus); // Tab goes to the controls, which it scrolls into view
        scroller->setWidget(client);
        scroller->show();
        // Whatever takes the focus, by Tab, a page change or the program, comes into view.
        QObject::connect(qApp, &QApplication::focusChanged, scroller, [scroller](QWidget*, QWidget* now) {
            if (!now || !scroller->widget() || !scroller->widget()->isAncestorOf(now)) {
                return;
            }
            const QSize spare = scroller->viewport()->size() - now->size();
            if (spare.width() < 0 || spare.height() < 0) {
                // Larger than the view: the part with the cursor, as Qt chooses it.
                scroller->ensureWidgetVisible(now);
                return;
            }
            // The whole control, with margins only as far as they leave it whole.
            const QPoint centre = now->mapTo(scroller->widget(), now->rect().center());
            scroller->ensureVisible(centre.x(), centre.y(), now->width() / 2 + std::min(spare.width() / 2, 50),
                now->height() / 2 + std::min(spare.height() / 2, 50));
        });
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
