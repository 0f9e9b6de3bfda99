#pragma once

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QList>
#include <QMetaType>
#include <QString>

namespace vz {

// One row of systemd's Manager.ListUnits answer, D-Bus signature (ssssssouso).
struct SystemdUnitInfo {
    QString name;
    QString description;
    QString loadState;
    QString activeState;
    QString subState;
    QString following;
    QDBusObjectPath path;
    quint32 jobId = 0;
    QString jobType;
    QDBusObjectPath jobPath;
};

using SystemdUnitInfoList = QList<SystemdUnitInfo>;

QDBusArgument& operator<<(QDBusArgument& argument, const SystemdUnitInfo& unit);
const QDBusArgument& operator>>(const QDBusArgument& argument, SystemdUnitInfo& unit);

// Makes the types known to QtDBus; safe to call more than once.
void registerSystemdDBusTypes();

} // namespace vz

Q_DECLARE_METATYPE(vz::SystemdUnitInfo)
Q_DECLARE_METATYPE(vz::SystemdUnitInfoList)
