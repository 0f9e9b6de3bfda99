#include "run/schedule/StartScheduler.h"

#include "platform/Clock.h"
#include "run/schedule/CountdownFormat.h"
#include "support/MainState.h"

#include <array>

namespace vz {

namespace {

constexpr std::array<qint32, 4> kStartZaSecs{3600, 7200, 18000, 28800};

} // namespace

StartScheduler::StartScheduler(TMainState& state, const Clock& clock)
    : m_state(state), m_clock(clock)
{
}

qint64 StartScheduler::SecondsUntilTime(const QTime& Time) const
{
    const QDateTime now = m_clock.now();
    QDateTime target = now;
    target.setTime(QTime(Time.hour(), Time.minute(), 0, 0));
    if (now >= target) {
        // Same wall-clock time tomorrow, even across a daylight-saving change.
        target = target.addDays(1);
    }
    return qAbs(now.msecsTo(target)) / 1000;
}

bool StartScheduler::ArmDelayedStart(const TStartChoice& choice)
{
    if (!choice.DelayStart) {
        return false;
    }
    if (choice.StartZa) {
        if (choice.StartZaIndex >= 0 && choice.StartZaIndex < int(kStartZaSecs.size())) {
            m_state.StartDelaySecs = kStartZaSecs[std::size_t(choice.StartZaIndex)];
        }
    } else {
        m_state.StartDelaySecs = static_cast<qint32>(SecondsUntilTime(choice.StartU));
    }
    m_state.bStartDelay = true;
    ShowCountdown(true);
    return true;
}

void StartScheduler::ShowCountdown(bool Show)
{
    m_view.Visible = Show;
    if (Show) {
        FormatCountdown(m_state.StartDelaySecs, m_view.Text);
    }
}

TStartTickAction StartScheduler::StartTimerTimer()
{
    if (m_state.StartDelaySecs == 0) {
        return TStartTickAction::StartRun;
    }
    --m_state.StartDelaySecs;
    if (m_state.StartDelaySecs == kCountdownAlertSecs) {
        // Stays red for the rest of this program start.
        m_view.FontColor = kCountdownAlertColor;
    }
    FormatCountdown(m_state.StartDelaySecs, m_view.Text);
    return TStartTickAction::KeepCounting;
}

} // namespace vz
