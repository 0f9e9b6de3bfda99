#pragma once

#include "platform/services/ServiceManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantList>

#include <optional>

namespace vz {

// The services of this machine are systemd's ".service" units, reached over
// D-Bus (org.freedesktop.systemd1). "svcRavlin" is the unit "svcRavlin.service".
class SystemdServiceManager final : public ServiceManager {
public:
    // The system bus unless a test hands in a bus of its own.
    explicit SystemdServiceManager(QDBusConnection bus = QDBusConnection::systemBus());

    bool StartServiceByName(const QString& machine, const QString& name) override;
    bool StopServiceByName(const QString& machine, const QString& name) override;
    bool IsServiceRunning(const QString& machine, const QString& name) override;
    bool ListServices(const QString& machine, QString& errorText, bool withDisplayNames, QStringList& list) override;

private:
    struct UnitState {
        QString activeState;
        QString subState;
    };

    // Raises EServiceException when the manager cannot be reached.
    void requireManager(const QString& machine) const;
    QDBusMessage callManager(const QString& method, const QVariantList& arguments) const;
    // Raises when the reply says the manager is gone.
    static void throwIfUnavailable(const QDBusMessage& reply);
    // Empty when systemd has no such unit loaded.
    std::optional<UnitState> unitState(const QString& name) const;

    QDBusConnection m_bus;
};

} // namespace vz
