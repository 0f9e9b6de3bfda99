/*
 * Builds the text line that describes a running transfer from a short history of byte counts.
 * begin() starts the history, and each progress() call adds to it through record() and returns a
 * line only when one is due. text() joins the amount, the speed and the time left, where the last
 * two depend on the samples that record() has kept.
 */
#include "logging/progress/TransferFigures.h"

#include <cmath>

namespace vz {

void TransferFigures::begin(qint64 expected, qint64 nowMs)
{
    m_expected = expected;
    m_samples = {{nowMs, 0}};
    m_shownAt.reset();
}

void TransferFigures::record(qint64 done, qint64 nowMs)
{
    // Samples are at least 250 ms apart, which keeps the list short however often progress() is
    // called.
    if (m_samples.isEmpty() || nowMs - m_samples.last().ms >= MinIntervalMs) {
        m_samples.append({nowMs, done});
    }
    // One sample at or before the window's start stays, so the window is full.
    while (m_samples.size() > 2 && nowMs - m_samples.at(1).ms >= SpeedWindowMs) {
        // With samples every 250 ms from 0 to 3250, the second one is 3000 ms old at 3250, so the
        // one at 0 goes and the speed spans exactly 3000 ms.
        m_samples.removeFirst();
    }
}

std::optional<QString> TransferFigures::progress(qint64 done, qint64 nowMs)
{
    // Recorded even when no line is due, so the speed does not depend on what was shown.
    record(done, nowMs);
    if (m_shownAt && nowMs - *m_shownAt < MinIntervalMs) {
        return std::nullopt;
    }
    m_shownAt = nowMs;
    return text(done, nowMs);
}

std::optional<double> TransferFigures::speed(qint64 done, qint64 nowMs) const
{
    if (m_samples.isEmpty()) {
        return std::nullopt;
    }
    const Sample& first = m_samples.first();
    const qint64 elapsed = nowMs - first.ms;
    // The lower limit also keeps the division below away from zero. A count that has gone
    // backwards gives no speed.
    if (elapsed < 500 || done < first.done) {
        return std::nullopt;
    }
    return static_cast<double>(done - first.done) * 1000.0 / static_cast<double>(elapsed);
}

QString TransferFigures::text(qint64 done, qint64 nowMs) const
{
    QStringList parts;
    parts << (m_expected > 0 ? QStringLiteral("%1 od %2").arg(bytesText(done), bytesText(m_expected))
                             : bytesText(done));
    if (const std::optional<double> rate = speed(done, nowMs)) {
        parts << bytesText(static_cast<qint64>(*rate)) + QStringLiteral("/s");
        if (m_expected > 0 && *rate >= 1.0 && done < m_expected) {
            // For 12 MB of 48 MB at 2 MB/s this gives 18 s. Rounding up means at least 1 s is
            // shown while bytes remain.
            const double left = std::ceil(static_cast<double>(m_expected - done) / *rate);
            parts << QStringLiteral("još ") + durationText(static_cast<qint64>(std::min(left, 1e9)));
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString TransferFigures::bytesText(qint64 bytes)
{
    if (bytes < 1024) {
        return QStringLiteral("%1 B").arg(std::max<qint64>(bytes, 0));
    }
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at TB, the last unit in the table.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(
        QString::number(value, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(',')), QString::fromLatin1(units[unit]));
}

QString TransferFigures::durationText(qint64 seconds)
{
    if (seconds < 60) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    if (seconds < 3600) {
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    // 3720 s gives 1 h and 120 / 60 = 2, padded to "02"; odd seconds are dropped.
    return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
}

} // namespace vz
