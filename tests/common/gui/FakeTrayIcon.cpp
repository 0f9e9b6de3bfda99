/*
 * Stores what the program sets on its tray icon, keeps a list of the balloons shown, and turns a
 * test's clicks into the signals of TrayIcon, with isSeen() deciding each time.
 */
#include "common/gui/FakeTrayIcon.h"

namespace vz::test {

FakeTrayIcon::FakeTrayIcon(Desktop desktop)
    : m_desktop(desktop)
{
}

void FakeTrayIcon::showBalloon()
{
    if (isSeen() && !m_balloonText.isEmpty()) {
        // A copy, so later setters don't alter balloons already recorded.
        m_balloons.append(Balloon {m_balloonTitle, m_balloonText, m_balloonTimeoutMs, m_picture});
    }
}

bool FakeTrayIcon::chooseShow()
{
    if (!isSeen()) {
        return false;
    }
    emit showRequested();
    return true;
}

bool FakeTrayIcon::chooseExit()
{
    if (!isSeen()) {
        return false;
    }
    emit exitRequested();
    return true;
}

bool FakeTrayIcon::doubleClick()
{
    if (!isSeen()) {
        return false;
    }
    emit doubleClicked();
    return true;
}

} // namespace vz::test
