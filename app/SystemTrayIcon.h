#pragma once

#include "app/TrayIcon.h"

#include <QIcon>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace vz {

// The tray icon of the desktop. The desktop is asked each time it matters,
// since a tray may start after a program started with the session: the icon
// is drawn once a tray is there, and its settings wait for it until then.
class SystemTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    explicit SystemTrayIcon(QObject* parent = nullptr);
    ~SystemTrayIcon() override;

    bool hostsWindow() override;
    bool isVisible() const override { return m_visible; }
    void setVisible(bool visible) override;
    void setHint(const QString& hint) override;
    void setPicture(TrayPicture picture) override;
    void setBalloonTitle(const QString& title) override { m_balloonTitle = title; }
    void setBalloonText(const QString& text) override { m_balloonText = text; }
    void setBalloonTimeout(int ms) override { m_balloonTimeoutMs = ms; }
    void showBalloon() override;

private:
    void ensureSystemIcon();
    QIcon icon() const;

    bool m_visible = false;
    QString m_hint;
    TrayPicture m_picture = TrayPicture::Application;
    QString m_balloonTitle;
    QString m_balloonText;
    int m_balloonTimeoutMs = 0;
    // popSysTray; a widget, so it cannot be a child of this object.
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_systemIcon = nullptr;
};

} // namespace vz
