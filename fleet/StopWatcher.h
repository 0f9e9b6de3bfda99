#pragma once

#include "fleet/FleetModel.h"
#include "fleet/FleetStore.h"
#include "fleet/StopRule.h"

#include <QStringList>

#include <functional>

namespace vz::fleet {

// Applies the stop rule to the releases and, for each release it stops for
// the first time, records the stop and runs the vendor's command.
class StopWatcher {
public:
    // Gives the command's exit code, or -1 when it could not run.
    using Runner = std::function<int(const QStringList& command)>;

    StopWatcher(FleetStore& store, StopRule rule, QStringList command, Runner run = &StopWatcher::runCommand);

    // The releases stopped by this call.
    QList<ReleaseKey> check(const FleetModel& model, const QDateTime& now);

    // The command with {module} and {version} replaced, argument by argument.
    static QStringList commandFor(const QStringList& command, const ReleaseKey& release);
    static int runCommand(const QStringList& command);

private:
    FleetStore& m_store;
    const StopRule m_rule;
    const QStringList m_command;
    Runner m_run;
};

} // namespace vz::fleet
