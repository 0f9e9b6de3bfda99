/*
 * Packs and unpacks one ListUnits row for QtDBus and registers the row and its list as D-Bus
 * types.
 */
#include "platform/services/SystemdUnitInfo.h"

#include <QDBusMetaType>

namespace vz {

QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitInfo& unit)
{
    argument.beginStructure();
    // The order of the fields is the wire format and must stay the same as in operator>>; QtDBus
    // also derives the type's signature from it.
    argument << unit.name << unit.description << unit.loadState << unit.activeState << unit.subState << unit.following
             << unit.path << unit.jobId << unit.jobType << unit.jobPath;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitInfo& unit)
{
    argument.beginStructure();
    argument >> unit.name >> unit.description >> unit.loadState >> unit.activeState >> unit.subState >> unit.following
        >> unit.path >> unit.jobId >> unit.jobType >> unit.jobPath;
    argument.endStructure();
    return argument;
}

void registerSystemdDBusTypes()
{
    qDBusRegisterMetaType<SystemdUnitInfo>();
    qDBusRegisterMetaType<SystemdUnitInfoList>();
}

} // namespace vz
