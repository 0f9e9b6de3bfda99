#pragma once

#include "run/schedule/CountdownView.h"
#include "run/schedule/StartChoice.h"

#include <QTime>
#include <QtGlobal>

namespace vz {

class Clock;
struct WindowState;

// What the main window does after a tick of StartTimer.
enum class TStartTickAction {
    KeepCounting, // update the countdown labels from view()
    StartRun, // disable StartTimer, restore the window from the tray, call btnStartClick
};

// The delayed start: arming, the countdown and the one-second tick. Works on
// StartDelaySecs and bStartDelay of the shared state; the window mirrors view()
// onto its labels and owns the timer and the Start button.
class StartScheduler {
public:
    StartScheduler(WindowState& state, const Clock& clock);

    // Real seconds from now until the clock next shows Time's hour and minute
    // (seconds ignored); a time the clock jumps over is reached at the jump.
    qint64 SecondsUntilTime(const QTime& Time) const;

    // Arms a confirmed delayed choice; returns false (nothing changed) for "start now".
    // When true the caller enables StartTimer and disables btnStart.
    bool armDelayedStart(const TStartChoice& choice);

    void ShowCountdown(bool Show);
    TStartTickAction StartTimerTimer();

    const TCountdownView& view() const { return m_view; }

private:
    WindowState& m_state;
    const Clock& m_clock;
    TCountdownView m_view;
};

} // namespace vz
