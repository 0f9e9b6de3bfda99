/*
 * Closes modal windows on its own once started: those already visible are found by a single sweep,
 * later ones by an application-wide filter on show events. Both paths end in a deferred close.
 */
#include "app/DialogDismisser.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace vz {

DialogDismisser::DialogDismisser(QObject* parent)
    : QObject(parent)
{
}

void DialogDismisser::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    qApp->installEventFilter(this);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->isModal()) {
            dismissLater(window);
        }
    }
}

bool DialogDismisser::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal()) {
            dismissLater(widget);
        }
    }
    // The event is only observed, so the dialog still gets its show event.
    return false;
}

void DialogDismisser::dismissLater(QWidget* dialog)
{
    // From its own loop: a dialog closed while it is being shown would be shown anyway.
    QTimer::singleShot(0, dialog, [guarded = QPointer<QWidget>(dialog)] {
        if (!guarded) {
            return;
        }
        // Rejecting ends a dialog's exec() with the rejected result, so the code waiting on it
        // goes on.
        if (auto* box = qobject_cast<QDialog*>(guarded.data())) {
            box->reject();
        } else {
            guarded->close();
        }
    });
}

} // namespace vz
