#pragma once

#include "common/BenchInstallation.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

namespace vz::bench {

// A D-Bus session bus of its own (dbus-daemon, a socket below `work`) for as
// long as the object lives, as a desktop session has one: without it every
// Qt program waits at its first window for the bus to be started and fail.
// Throws when dbus-daemon is missing or does not start.
class SessionBus {
public:
    SessionBus(const QProcessEnvironment& environment, const QDir& work);

    // For DBUS_SESSION_BUS_ADDRESS.
    const QString& address() const { return m_address; }

private:
    QString m_address;
    Child m_daemon;
};

} // namespace vz::bench
