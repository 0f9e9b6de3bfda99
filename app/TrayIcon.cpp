#include "app/TrayIcon.h"

#include "app/Icons.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace vz {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent), m_menu(std::make_unique<QMenu>())
{
    if (isSystemTrayAvailable()) {
        m_systemIcon = new QSystemTrayIcon(Icons::application(), this);
        m_systemIcon->setToolTip(hint());
        m_systemIcon->setContextMenu(m_menu.get());
    }
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isSystemTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setVisible(bool visible)
{
    m_visible = visible;
    if (m_systemIcon) {
        m_systemIcon->setVisible(visible);
    }
}

QString TrayIcon::hint() const
{
    return QStringLiteral("\"Tavrin\" vazazezaduz");
}

} // namespace vz
