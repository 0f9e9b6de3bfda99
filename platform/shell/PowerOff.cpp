/*
 * Asks logind to power the machine off and reports whether the request was accepted.
 */
#include "platform/shell/PowerOff.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace vz {

bool LogindPowerOff::powerOff()
{
    QDBusInterface login(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QDBusConnection::systemBus());
    if (!login.isValid()) {
        return false;
    }
    // false: no interactive authorisation prompt.
    const QDBusReply<void> reply = login.call(QStringLiteral("PowerOff"), false);
    // An error reply, such as a denied permission, makes this false.
    return reply.isValid();
}

} // namespace vz
