#pragma once

#include "fleet/FleetModel.h"

#include <QList>
#include <QString>

namespace vz::fleet {

// The emergency stop: a release is stopped once at least `minCustomers`
// installations took it (started a run with it offered) and more than
// `maxFailedPercent` of them failed it.
struct StopRule {
    int minCustomers = 5;
    double maxFailedPercent = 20.0;
    bool enabled = true;

    bool breached(const ReleaseStats& stats) const;
    // Why, in the words the page and the log use.
    QString reason(const ReleaseStats& stats) const;
};

} // namespace vz::fleet
