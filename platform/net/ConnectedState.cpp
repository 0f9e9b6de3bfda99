/*
 * Answers whether the machine counts as connected, by two routes. IsInternetConnected first asks
 * Qt's reachability back-end; when that did not load, has no instance or answers Unknown, it takes
 * a snapshot with systemInterfaces and applies anyConnectedInterface to it. The two rules depend
 * on their arguments alone, and the outcome of the load is the only thing the probe keeps between
 * calls.
 */
#include "platform/net/ConnectedState.h"

#include <QNetworkInterface>

#include <algorithm>

namespace vz {

std::optional<bool> connectedFromReachability(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return true;
    case QNetworkInformation::Reachability::Unknown:
        break;
    }
    return std::nullopt;
}

bool anyConnectedInterface(const QList<InterfaceState>& interfaces)
{
    return std::any_of(interfaces.begin(), interfaces.end(), [](const InterfaceState& state) {
        return state.up && state.running && !state.loopback
            && std::any_of(state.addresses.begin(), state.addresses.end(), [](const QHostAddress& address) {
                   return !address.isNull() && !address.isLoopback() && !address.isLinkLocal();
               });
    });
}

bool SystemConnectivityProbe::IsInternetConnected()
{
    // Loaded at the first question, not at the start: the back-end brings
    // GLib and D-Bus with it, which a program that pings never needs.
    if (!m_haveReachability) {
        // The condition above asks whether the optional holds a value, not whether it is true, so
        // a failed load is remembered as false and not tried again.
        m_haveReachability = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    if (*m_haveReachability) {
        if (const QNetworkInformation* information = QNetworkInformation::instance()) {
            // Tests that there is an answer, not that it is true: Disconnected returns false here
            // instead of going on to the interfaces.
            if (const auto connected = connectedFromReachability(information->reachability())) {
                return *connected;
            }
        }
    }
    return anyConnectedInterface(systemInterfaces());
}

QList<InterfaceState> SystemConnectivityProbe::systemInterfaces()
{
    QList<InterfaceState> states;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& networkInterface : interfaces) {
        InterfaceState state;
        const auto flags = networkInterface.flags();
        state.up = flags.testFlag(QNetworkInterface::IsUp);
        state.running = flags.testFlag(QNetworkInterface::IsRunning);
        state.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry& entry : entries) {
            state.addresses << entry.ip();
        }
        states << state;
    }
    return states;
}

} // namespace vz
