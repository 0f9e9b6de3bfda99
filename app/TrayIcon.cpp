/*
 * Keeps the icon's shown state, picture and balloon in members and mirrors them to a
 * QSystemTrayIcon once one exists. That system icon is made on demand: at construction, when
 * hostsWindow has to detect a tray, and when the icon is shown. A tray that starts later is
 * therefore still picked up. Menu choices and double clicks leave as signals, so the owner decides
 * what they do.
 */
#include "app/TrayIcon.h"

#include "app/Icons.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vz {

TrayIcon::TrayIcon(SystemTray tray, QObject* parent)
    : QObject(parent)
    , m_tray(tray)
    , m_balloonTitle(QStringLiteral("Informacija"))
    , m_balloonText(QStringLiteral("\"Vazazezaduz\" je minimizovan ovde."))
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("popSysTray"));
    m_show = m_menu->addAction(QStringLiteral("Prikaži"));
    m_show->setObjectName(QStringLiteral("Prikazi1"));
    m_menu->addSeparator();
    m_exit = m_menu->addAction(QStringLiteral("Izlaz"));
    m_exit->setObjectName(QStringLiteral("Izlaz1"));
    connect(m_show, &QAction::triggered, this, &TrayIcon::showRequested);
    connect(m_exit, &QAction::triggered, this, &TrayIcon::exitRequested);
    ensureSystemIcon();
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::hostsWindow()
{
    switch (m_tray) {
    case SystemTray::Present:
        return true;
    case SystemTray::Absent:
        return false;
    case SystemTray::Detect:
        break;
    }
    // Only Detect gets here. The tray is looked for again at each call until an icon has been
    // created.
    ensureSystemIcon();
    return m_systemIcon != nullptr;
}

void TrayIcon::ensureSystemIcon()
{
    // The icon is drawn only where a tray exists; Present without one keeps the
    // state alone.
    if (m_systemIcon || m_tray == SystemTray::Absent || !isSystemTrayAvailable()) {
        return;
    }
    m_systemIcon = new QSystemTrayIcon(icon(), this);
    m_systemIcon->setToolTip(hint());
    // QSystemTrayIcon does not take ownership of the menu; m_menu keeps it.
    m_systemIcon->setContextMenu(m_menu.get());
    connect(m_systemIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            emit doubleClicked();
        }
    });
    // Catches up with a setVisible(true) made while there was no tray.
    m_systemIcon->setVisible(m_visible);
}

void TrayIcon::setVisible(bool visible)
{
    // Stored first, because ensureSystemIcon applies m_visible to an icon it creates. Hiding does
    // not create one.
    m_visible = visible;
    if (visible) {
        ensureSystemIcon();
    }
    if (m_systemIcon) {
        m_systemIcon->setVisible(visible);
    }
}

QString TrayIcon::hint() const
{
    return QStringLiteral("\"Tavrin\" vazazezaduz");
}

void TrayIcon::setPicture(TrayPicture picture)
{
    m_picture = picture;
    if (m_systemIcon) {
        m_systemIcon->setIcon(icon());
    }
}

QIcon TrayIcon::icon() const
{
    return m_picture == TrayPicture::Pending ? Icons::applicationPending() : Icons::application();
}

bool TrayIcon::showBalloon()
{
    if (!m_visible || m_balloonText.isEmpty()) {
        return false;
    }
    // Counted and recorded even without a system icon, so true means the balloon was due, not that
    // the desktop drew it.
    ++m_balloonsShown;
    m_lastBalloon = TrayBalloon {m_balloonTitle, m_balloonText, BalloonTimeoutMs};
    if (m_systemIcon) {
        m_systemIcon->showMessage(m_balloonTitle, m_balloonText, QSystemTrayIcon::Information, BalloonTimeoutMs);
    }
    return true;
}

} // namespace vz
