#include "app/SystemTrayIcon.h"

#include "app/Icons.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vz {

SystemTrayIcon::SystemTrayIcon(QObject* parent)
    : TrayIcon(parent)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("popSysTray"));
    QAction* show = m_menu->addAction(QStringLiteral("Prikaži"));
    show->setObjectName(QStringLiteral("Prikazi1"));
    m_menu->addSeparator();
    QAction* exit = m_menu->addAction(QStringLiteral("Izlaz"));
    exit->setObjectName(QStringLiteral("Izlaz1"));
    connect(show, &QAction::triggered, this, &TrayIcon::showRequested);
    connect(exit, &QAction::triggered, this, &TrayIcon::exitRequested);
    // The desktop's icon is made when it is first shown or asked about:
    // asking whether there is a tray waits for the X server and the session
    // bus, which a window shown at start would wait for before it maps.
}

SystemTrayIcon::~SystemTrayIcon() = default;

bool SystemTrayIcon::hostsWindow()
{
    ensureSystemIcon();
    // A tray that has gone since the icon was made hosts nothing either.
    return m_systemIcon != nullptr && QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayIcon::ensureSystemIcon()
{
    if (m_systemIcon || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    m_systemIcon = new QSystemTrayIcon(icon(), this);
    m_systemIcon->setToolTip(m_hint);
    m_systemIcon->setContextMenu(m_menu.get());
    connect(m_systemIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            emit doubleClicked();
        }
    });
    m_systemIcon->setVisible(m_visible);
}

void SystemTrayIcon::setVisible(bool visible)
{
    m_visible = visible;
    if (visible) {
        ensureSystemIcon();
    }
    if (m_systemIcon) {
        m_systemIcon->setVisible(visible);
    }
}

void SystemTrayIcon::setHint(const QString& hint)
{
    m_hint = hint;
    if (m_systemIcon) {
        m_systemIcon->setToolTip(hint);
    }
}

void SystemTrayIcon::setPicture(TrayPicture picture)
{
    m_picture = picture;
    if (m_systemIcon) {
        m_systemIcon->setIcon(icon());
    }
}

QIcon SystemTrayIcon::icon() const
{
    return m_picture == TrayPicture::Pending ? Icons::applicationPending() : Icons::application();
}

void SystemTrayIcon::showBalloon()
{
    if (!m_visible || m_balloonText.isEmpty()) {
        return;
    }
    ensureSystemIcon();
    if (m_systemIcon) {
        m_systemIcon->showMessage(m_balloonTitle, m_balloonText, QSystemTrayIcon::Information, m_balloonTimeoutMs);
    }
}

} // namespace vz
