#include "run/schedule/StartScheduler.h"

#include "discovery/WindowState.h"
#include "platform/Clock.h"
#include "run/schedule/CountdownFormat.h"

#include <QList>
#include <QTimeZone>

#include <array>

namespace vz {

namespace {

constexpr std::array<qint32, 4> StartZaSecs {3600, 7200, 18000, 28800};

// The moment `ms` on the clock of `like` (its zone, offset or local time).
QDateTime onClockOf(qint64 ms, const QDateTime& like)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
    switch (like.timeSpec()) {
    case Qt::TimeZone:
        return utc.toTimeZone(like.timeZone());
    case Qt::OffsetFromUTC:
        return utc.toOffsetFromUtc(like.offsetFromUtc());
    default:
        return utc.toTimeSpec(like.timeSpec());
    }
}

int offsetAt(qint64 ms, const QDateTime& like)
{
    return onClockOf(ms, like).offsetFromUtc();
}

// The moments (ms since the epoch) at which the clock of `like` shows `time`
// on `date`: one, two where the clock goes back over it, or the moment of the
// jump where the clock skips it. Worked out from the offsets around it, as
// the clock's own resolution of such readings differs between zones and
// local time.
QList<qint64> momentsShowing(const QDateTime& like, const QDate& date, const QTime& time)
{
    constexpr qint64 dayMs = qint64 {24} * 3600 * 1000;
    const qint64 reading = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const int before = offsetAt(reading - dayMs, like);
    const int after = offsetAt(reading + dayMs, like);
    QList<qint64> moments;
    for (const int offset : {before, after}) {
        const qint64 moment = reading - qint64(offset) * 1000;
        if (offsetAt(moment, like) == offset && !moments.contains(moment)) {
            moments << moment;
        }
    }
    if (moments.isEmpty() && after > before) {
        // Skipped: the jump lies between the reading on the old and on the new offset.
        qint64 low = reading - qint64(after) * 1000;
        qint64 high = reading - qint64(before) * 1000;
        while (high - low > 1) {
            const qint64 middle = low + (high - low) / 2;
            (offsetAt(middle, like) == before ? low : high) = middle;
        }
        moments << high;
    }
    return moments;
}

} // namespace

StartScheduler::StartScheduler(WindowState& state, const Clock& clock)
    : m_state(state)
    , m_clock(clock)
{
}

qint64 StartScheduler::SecondsUntilTime(const QTime& Time) const
{
    const QDateTime now = m_clock.now();
    const QTime wanted(Time.hour(), Time.minute());
    const qint64 nowMs = now.toMSecsSinceEpoch();
    qint64 best = -1;
    // A clock that goes back at midnight can show yesterday's date again.
    for (int day = -1; day <= 2; ++day) {
        for (const qint64 moment : momentsShowing(now, now.date().addDays(day), wanted)) {
            if (moment > nowMs && (best < 0 || moment < best)) {
                best = moment;
            }
        }
    }
    return best < 0 ? 0 : (best - nowMs) / 1000;
}

bool StartScheduler::armDelayedStart(const TStartChoice& choice)
{
    if (!choice.delayStart) {
        return false;
    }
    if (choice.startZa) {
        if (choice.startZaIndex >= 0 && choice.startZaIndex < int(StartZaSecs.size())) {
            m_state.StartDelaySecs = StartZaSecs[std::size_t(choice.startZaIndex)];
        }
    } else {
        m_state.StartDelaySecs = static_cast<qint32>(SecondsUntilTime(choice.startU));
    }
    m_state.bStartDelay = true;
    ShowCountdown(true);
    return true;
}

void StartScheduler::ShowCountdown(bool Show)
{
    m_view.visible = Show;
    if (Show) {
        FormatCountdown(m_state.StartDelaySecs, m_view.text);
    }
}

TStartTickAction StartScheduler::StartTimerTimer()
{
    if (m_state.StartDelaySecs == 0) {
        return TStartTickAction::StartRun;
    }
    --m_state.StartDelaySecs;
    if (m_state.StartDelaySecs == CountdownAlertSecs) {
        // Stays red for the rest of this program start.
        m_view.fontColor = CountdownAlertColor;
    }
    FormatCountdown(m_state.StartDelaySecs, m_view.text);
    return TStartTickAction::KeepCounting;
}

} // namespace vz
