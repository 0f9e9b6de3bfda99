#pragma once

#include <QList>
#include <QString>

namespace vz {

// The machine-wide folder of the unattended service's state: the status
// file and the run lock every instance of a packaged installation shares.
// VAZAZEZADUZ_STATE_DIR, else the folder systemd gave the service
// (STATE_DIRECTORY), else /var/lib/vazazezaduz/service.
QString machineStateFolder();

// The accounts whose machine-wide state every instance may trust besides its
// own user's: root, and the owner of machineStateFolder() (the unattended
// service's account) when that folder exists.
QList<uint> machineStateOwners();

// Whether `pid` is a running instance of this program, the window program or
// the headless one (its name in /proc).
bool isProgramProcess(qint64 pid);

} // namespace vz
