#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInformation>

#include <optional>

namespace vz {

// Whether the system considers itself connected to a network.
class ConnectivityProbe {
public:
    virtual ~ConnectivityProbe() = default;
    virtual bool IsInternetConnected() = 0;
};

// What the fall-back rule looks at of one network interface.
struct InterfaceState {
    bool up = false;
    bool running = false;
    bool loopback = false;
    QList<QHostAddress> addresses;
};

// Like the Windows connected state, any kind of connection counts, a local
// network without a route out included: Local, Site and Online are connected,
// Disconnected is not, and Unknown leaves the answer to the interfaces.
std::optional<bool> connectedFromReachability(QNetworkInformation::Reachability reachability);

// Connected when an interface other than loopback is up and running and has an
// address that is not link-local (a link-local address alone means no network
// configured it).
bool anyConnectedInterface(const QList<InterfaceState>& interfaces);

// Qt's network information when a back-end with reachability loads (at the
// first question), else the system's interfaces. Use on the main thread.
class SystemConnectivityProbe final : public ConnectivityProbe {
public:
    bool IsInternetConnected() override;

    // The interfaces as the fall-back rule sees them.
    static QList<InterfaceState> systemInterfaces();

private:
    std::optional<bool> m_haveReachability;
};

} // namespace vz
