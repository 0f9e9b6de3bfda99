/*
 * Decides from a release's counts whether it must be stopped, and words the reason.
 */
#include "fleet/StopRule.h"

namespace vz::fleet {

bool StopRule::breached(const ReleaseStats& stats) const
{
    const auto took = stats.started.size();
    if (!enabled || took < minCustomers || took == 0) {
        return false;
    }
    // The limit itself is allowed: with the defaults, 1 failure of 5 is 20 % and passes, 2 of 5
    // are 40 % and breach.
    return 100.0 * static_cast<double>(stats.failed.size()) / static_cast<double>(took) > maxFailedPercent;
}

QString StopRule::reason(const ReleaseStats& stats) const
{
    return QStringLiteral("%1 od %2 instalacija nije uspelo da preuzme izdanje (više od %3 %)")
        .arg(stats.failed.size())
        .arg(stats.started.size())
        .arg(maxFailedPercent);
}

} // namespace vz::fleet
