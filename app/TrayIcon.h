#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vz {

// Whether the desktop has a tray that a hidden window can be found in.
// Detect asks the desktop each time it matters (a tray may start after an
// autostarted program); Present and Absent decide it once.
enum class SystemTray { Detect, Present, Absent };

// The picture of the tray icon: the program's own, or App1 while a delayed
// start is pending.
enum class TrayPicture { Application, Pending };

struct TrayBalloon {
    QString title;
    QString text;
    int timeoutMs = 0;
};

// The notification-area icon TrayIcon1 with its menu popSysTray and balloon.
// Its state (shown, picture, balloons) is kept here, so the program's rules
// hold the same whether or not the desktop draws the icon.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    static constexpr int BalloonTimeoutMs = 2000;

    explicit TrayIcon(SystemTray tray, QObject* parent = nullptr);
    ~TrayIcon() override;

    static bool isSystemTrayAvailable();
    // Whether a window hidden into the tray can be brought back from it. When
    // not, the window is to be minimised instead of hidden.
    bool hostsWindow();
    // Whether the desktop draws this icon.
    bool hasSystemIcon() const { return m_systemIcon != nullptr; }

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    QString hint() const;

    TrayPicture picture() const { return m_picture; }
    void setPicture(TrayPicture picture);
    QIcon icon() const;

    QString balloonTitle() const { return m_balloonTitle; }
    QString balloonText() const { return m_balloonText; }
    void setBalloonText(const QString& text) { m_balloonText = text; }
    // Shows the balloon with the current title and text. An empty text, or an
    // icon that is not shown, shows nothing; the result tells which.
    bool showBalloon();
    int balloonsShown() const { return m_balloonsShown; }
    const TrayBalloon& lastBalloon() const { return m_lastBalloon; }

    QMenu* popSysTray() const { return m_menu.get(); }
    QAction* Prikazi1() const { return m_show; }
    QAction* Izlaz1() const { return m_exit; }

signals:
    void showRequested();
    void exitRequested();
    void doubleClicked();

private:
    void ensureSystemIcon();

    SystemTray m_tray;
    bool m_visible = false;
    TrayPicture m_picture = TrayPicture::Application;
    QString m_balloonTitle;
    QString m_balloonText;
    int m_balloonsShown = 0;
    TrayBalloon m_lastBalloon;
    std::unique_ptr<QMenu> m_menu;
    QAction* m_show = nullptr;
    QAction* m_exit = nullptr;
    QSystemTrayIcon* m_systemIcon = nullptr;
};

} // namespace vz
