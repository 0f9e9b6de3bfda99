#pragma once

#include <QString>
#include <QtGlobal>

namespace vz {

// "hh:mm:ss" with hours not limited to 23; a negative count leaves Text as it was.
void FormatCountdown(qint32 Seconds, QString& Text);

} // namespace vz
