/*
 * Splits seconds by integer division and pads each part to two digits.
 */
#include "run/schedule/CountdownFormat.h"

namespace vz {

void FormatCountdown(qint32 Seconds, QString& Text)
{
    if (Seconds < 0) {
        return;
    }
    const qint32 Hours = Seconds / 3600;
    // For 3725: 62 - 60 = 2 minutes, leaving 5 seconds, "01:02:05".
    const qint32 Minutes = Seconds / 60 - Hours * 60;
    const qint32 Secs = Seconds - Hours * 3600 - Minutes * 60;
    Text = QStringLiteral("%1:%2:%3")
               .arg(Hours, 2, 10, QLatin1Char('0'))
               .arg(Minutes, 2, 10, QLatin1Char('0'))
               .arg(Secs, 2, 10, QLatin1Char('0'));
}

} // namespace vz
