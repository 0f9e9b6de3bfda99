#pragma once

#include "fleet/FleetModel.h"
#include "fleet/FleetStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

namespace vz::fleet {

// Counts the page shows beside the model: what the service refused.
struct IntakeCounts {
    qint64 floodDropped = 0;
    qint64 digestRefused = 0;
    int floodCapPerHour = 0; // 0: no cap
};

// The fleet view as one HTML page (UTF-8, no script, the charts as inline SVG).
QByteArray renderFleetPage(const FleetModel& model, const QList<StoppedRelease>& stopped, const IntakeCounts& intake,
    const QDateTime& now, qint64 stuckAfterSecs);

} // namespace vz::fleet
