#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vz {

// The notification-area icon. Its state (shown, picture, balloon) is kept
// here so that it can be checked where no system tray exists.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    // Whether the desktop has a tray to show the icon in.
    static bool isSystemTrayAvailable();

    QString hint() const;

private:
    bool m_visible = false;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_systemIcon = nullptr;
};

} // namespace vz
