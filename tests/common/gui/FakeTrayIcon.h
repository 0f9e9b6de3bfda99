#pragma once

#include "app/TrayIcon.h"

#include <QList>
#include <QString>

namespace vz::test {

// A tray icon on a desktop the test decides: with a tray, or without one (as
// on the offscreen platform), and a tray host may start or end at any moment.
// It answers as the desktop's icon does: it is seen only while it is to be
// shown and a tray is there, a balloon shows only on an icon that is seen and
// with a text, and its menu and double click are there only while it is seen.
class FakeTrayIcon final : public TrayIcon {
    Q_OBJECT

public:
    enum class Desktop { WithTray, WithoutTray };

    struct Balloon {
        QString title;
        QString text;
        int timeoutMs = 0;
        TrayPicture picture = TrayPicture::Application;
    };

    explicit FakeTrayIcon(Desktop desktop = Desktop::WithTray);

    void setDesktop(Desktop desktop) { m_desktop = desktop; }

    bool hostsWindow() override { return m_desktop == Desktop::WithTray; }
    bool isVisible() const override { return m_visible; }
    void setVisible(bool visible) override { m_visible = visible; }
    void setHint(const QString& hint) override { m_hint = hint; }
    void setPicture(TrayPicture picture) override { m_picture = picture; }
    void setBalloonTitle(const QString& title) override { m_balloonTitle = title; }
    void setBalloonText(const QString& text) override { m_balloonText = text; }
    void setBalloonTimeout(int ms) override { m_balloonTimeoutMs = ms; }
    void showBalloon() override;

    // What a user sees.
    bool isSeen() const { return m_visible && m_desktop == Desktop::WithTray; }
    QString hint() const { return m_hint; }
    TrayPicture picture() const { return m_picture; }
    const QList<Balloon>& balloons() const { return m_balloons; }

    // What a user does; false (and nothing done) while the icon is not seen.
    [[nodiscard]] bool chooseShow();
    [[nodiscard]] bool chooseExit();
    [[nodiscard]] bool doubleClick();

private:
    Desktop m_desktop;
    bool m_visible = false;
    QString m_hint;
    TrayPicture m_picture = TrayPicture::Application;
    QString m_balloonTitle;
    QString m_balloonText;
    int m_balloonTimeoutMs = 0;
    QList<Balloon> m_balloons;
};

} // namespace vz::test
