#pragma once

#include <QObject>
#include <QString>

namespace vz {

// The picture of the tray icon: the program's own, or App1 while a delayed
// start is pending.
enum class TrayPicture { Application, Pending };

// The notification-area icon TrayIcon1 as the window uses it: its hint,
// picture and balloon are the window's settings, and the menu popSysTray
// ("Prikaži", "Izlaz") and a double click come back as requests. The program
// passes the desktop's icon; tests pass one that records what a user would see.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    ~TrayIcon() override;

    // Whether a window hidden into the tray can be brought back from it. When
    // not, the window is to be minimised instead of hidden.
    virtual bool hostsWindow() = 0;

    // Whether the icon is to be shown: it is, where the desktop has a tray.
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;

    virtual void setHint(const QString& hint) = 0;
    virtual void setPicture(TrayPicture picture) = 0;

    virtual void setBalloonTitle(const QString& title) = 0;
    virtual void setBalloonText(const QString& text) = 0;
    virtual void setBalloonTimeout(int ms) = 0;
    // The balloon with the current title and text, as an information. An
    // empty text, or an icon that is not shown, shows nothing.
    virtual void showBalloon() = 0;

signals:
    void showRequested();
    void exitRequested();
    void doubleClicked();

protected:
    explicit TrayIcon(QObject* parent = nullptr);
};

} // namespace vz
