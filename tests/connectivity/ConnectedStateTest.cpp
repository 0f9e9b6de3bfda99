#include "platform/net/ConnectedState.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vz;

namespace {

using Reachability = QNetworkInformation::Reachability;

TEST(connectedFromReachability, AnyKindOfConnectionCounts)
{
    struct Case {
        Reachability reachability;
        std::optional<bool> connected;
    };
    const Case cases[] = {
        {Reachability::Unknown, std::nullopt},
        {Reachability::Disconnected, false},
        {Reachability::Local, true},
        {Reachability::Site, true},
        {Reachability::Online, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connectedFromReachability(c.reachability), c.connected) << int(c.reachability);
    }
}

TEST(anyConnectedInterface, NeedsAnUpRunningNonLoopbackInterfaceWithAUsableAddress)
{
    const QHostAddress lan(QStringLiteral("192.168.1.20"));
    const QHostAddress lan6(QStringLiteral("2001:db8::5"));
    const QHostAddress linkLocal(QStringLiteral("169.254.3.4"));
    const QHostAddress linkLocal6(QStringLiteral("fe80::1"));
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    const InterfaceState lo {true, true, true, {loopback}};

    struct Case {
        const char* name;
        QList<InterfaceState> interfaces;
        bool connected;
    };
    const Case cases[] = {
        {"no interfaces", {}, false},
        {"loopback only", {lo}, false},
        {"LAN interface up", {lo, {true, true, false, {lan}}}, true},
        {"IPv6 only", {{true, true, false, {linkLocal6, lan6}}}, true},
        {"down", {lo, {false, false, false, {lan}}}, false},
        {"up without carrier", {lo, {true, false, false, {lan}}}, false},
        {"no address", {lo, {true, true, false, {}}}, false},
        {"link-local addresses only", {lo, {true, true, false, {linkLocal, linkLocal6}}}, false},
        {"loopback flag with a LAN address", {{true, true, true, {lan}}}, false},
        {"one of several",
            {lo, {false, false, false, {lan}}, {true, true, false, {linkLocal}}, {true, true, false, {lan6}}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(anyConnectedInterface(c.interfaces), c.connected) << c.name;
    }
}

TEST(SystemConnectivityProbe, SeesTheLoopbackInterface)
{
    const QList<InterfaceState> interfaces = SystemConnectivityProbe::systemInterfaces();
    const bool loopbackUp = std::any_of(interfaces.begin(), interfaces.end(), [](const InterfaceState& state) {
        return state.loopback && state.up && state.addresses.contains(QHostAddress(QHostAddress::LocalHost));
    });
    EXPECT_TRUE(loopbackUp);
}

TEST(SystemConnectivityProbe, AnswersFromReachabilityElseFromTheInterfaces)
{
    SystemConnectivityProbe probe;
    EXPECT_EQ(QNetworkInformation::instance(), nullptr) << "no back-end before the first question";
    const bool answer = probe.IsInternetConnected();
    const QNetworkInformation* information = QNetworkInformation::instance();
    std::optional<bool> fromReachability;
    if (information != nullptr && information->supports(QNetworkInformation::Feature::Reachability)) {
        fromReachability = connectedFromReachability(information->reachability());
    }
    const bool expected = fromReachability.value_or(anyConnectedInterface(SystemConnectivityProbe::systemInterfaces()));
    EXPECT_EQ(answer, expected) << "back-end: "
                                << (information ? information->backendName().toStdString() : std::string("none"));
}

} // namespace
