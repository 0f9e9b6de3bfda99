// The echo as an ordinary user meets it, run through echo-as-customer.sh:
// with Debian's ping as installed (cap_net_raw) the indicator says the truth;
// with a ping that lacks the capability the monitor says once that no echo
// can be sent and takes the system's connected state.
#include "../connectivity/FakePinger.h"
#include "common/QStringPrinter.h"
#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/connectivity/ConnectivityMonitor.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "discovery/connectivity/ConnectivityView.h"
#include "platform/net/ConnectedState.h"
#include "platform/net/ProgramPinger.h"

#include <QTimer>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace vz;

namespace {

// Runs the pinger alone and then the whole monitor against two ping programs whose paths come from
// environment variables. RecordingView keeps what the monitor would show, and FixedProbe answers
// for the system's connected state, so a test can read the outcome afterwards. SetUp finds out
// whether this user may open ICMP datagram sockets, and the expectations branch on that, since
// where such sockets are allowed an echo needs no capability.
class RecordingView final : public ConnectivityView {
public:
    void SetInternetStatus(bool up) override { shown << (up ? QStringLiteral("U redu") : QStringLiteral("Ne radi")); }
    void CheckForUpdates() override { ++checks; }
    bool applicationTerminated() const override { return false; }
    void echoUnavailable(const QString& reason) override { unavailable << reason; }

    QStringList shown;
    QStringList unavailable;
    int checks = 0;
};

// Says connected every time, so the fallback also ends in up. The monitor test therefore tells
// echo from fallback by the unavailable messages, not by the status.
class FixedProbe final : public ConnectivityProbe {
public:
    bool IsInternetConnected() override { return true; }
};

// An unset variable gives an empty string, which SetUp turns into a failure before a test body
// runs.
QString pingWith(const char* variable)
{
    return qEnvironmentVariable(variable);
}

class CustomerEcho : public testing::Test {
protected:
    void SetUp() override
    {
        // Root would normally hold CAP_NET_RAW itself, and the cases without the capability would
        // prove nothing.
        ASSERT_NE(::geteuid(), 0u) << "runs as the customer (tests/customer/echo-as-customer.sh)";
        ASSERT_FALSE(pingWith("VZ_PING_WITH_CAP").isEmpty());
        ASSERT_FALSE(pingWith("VZ_PING_WITHOUT_CAP").isEmpty());
        socketsAllowed = test::canOpenIcmpSocket(IcmpSocketKind::Datagram);
    }

    bool socketsAllowed = false;
};

TEST_F(CustomerEcho, NoIcmpSocketOfOurOwnWithoutPrivilege)
{
    EXPECT_FALSE(test::canOpenIcmpSocket(IcmpSocketKind::Raw)) << "the customer has no CAP_NET_RAW";
    // Printed and not asserted, because either answer is a valid system setting; it tells the
    // reader which branch the other tests took.
    std::printf("ICMP datagram sockets for this user: %s\n", socketsAllowed ? "allowed" : "not allowed");
}

TEST_F(CustomerEcho, PingWithTheCapabilityAnswersFromLoopback)
{
    ProgramPinger pinger(pingWith("VZ_PING_WITH_CAP"));
    // The name must resolve to the IPv4 loopback as well: an answer from ::1 would fail the
    // address checks below.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        const EchoResult result = pinger.echo(host, EchoOptions {56, 2000, 32, 0});
        EXPECT_EQ(result.replies, 1) << result.errorText.toStdString();
        EXPECT_EQ(result.replyAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(result.resolvedAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(result.dataSize, 56);
        EXPECT_EQ(result.errorCode, 0);
    }
    // A host the program would take for an option is not passed to it.
    const EchoResult option = pinger.echo(QStringLiteral("-f"), EchoOptions {});
    // A refused host comes back as a result with an error code, while a ping that cannot send at
    // all throws IcmpSetupError.
    EXPECT_EQ(option.replies, 0);
    EXPECT_NE(option.errorCode, 0);
}

TEST_F(CustomerEcho, PingWithoutTheCapabilityCannotSendUnlessPingSocketsAreAllowed)
{
    ProgramPinger pinger(pingWith("VZ_PING_WITHOUT_CAP"));
    // With datagram sockets allowed, ping needs no capability and the echo succeeds. The return
    // also skips the nonexistent program check at the end.
    if (socketsAllowed) {
        EXPECT_EQ(pinger.echo(QStringLiteral("127.0.0.1"), EchoOptions {}).replies, 1);
        return;
    }
    // Caught by hand instead of with EXPECT_THROW, because the message is checked too.
    try {
        (void)pinger.echo(QStringLiteral("127.0.0.1"), EchoOptions {});
        ADD_FAILURE() << "an echo was sent without the capability";
    } catch (const IcmpSetupError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("ne sme da šalje ICMP poruke"))) << error.what();
    }
    // A program that does not exist raises the same exception type as one that may not send, so a
    // caller has one case to handle.
    EXPECT_THROW(
        (void)ProgramPinger(QStringLiteral("/nonexistent/ping")).echo(QStringLiteral("127.0.0.1"), {}), IcmpSetupError);
}

// The monitor as the program builds it: our own socket where allowed, else the ping program.
TEST_F(CustomerEcho, MonitorSaysUpWithDebiansPingAndFallsBackWithoutIt)
{
    for (const bool capability : {true, false}) {
        SCOPED_TRACE(capability ? "ping with cap_net_raw" : "ping without it");
        // State, view and monitor are new for both passes, so the counts below belong to one
        // monitor. They are declared before it and so outlive it.
        ConnectivityState state;
        LoadedSettings settings;
        settings.PingList = {QStringLiteral("127.0.0.1")};
        settings.CheckInternetMethod = 1;
        const WindowState window;
        QTimer timer;
        timer.setInterval(3000);
        RecordingView view;
        FixedProbe probe;
        ConnectivityMonitor monitor(state, settings, window, view, probe,
            systemPingers(pingWith(capability ? "VZ_PING_WITH_CAP" : "VZ_PING_WITHOUT_CAP")), timer);
        monitor.startConnectivityWatch();
        // The ticks begin once the watch has set StartThd.
        ASSERT_TRUE(test::processUntil([&] { return state.StartThd; }));
        // Two ticks are the least that can show the reason is said once: checks reaches 2 while
        // unavailable stays at 1. The handler is called directly, without waiting for the timer's
        // 3000 ms.
        for (int tick = 0; tick < 2; ++tick) {
            monitor.checkNetTimerTimer();
            ASSERT_TRUE(test::serveUntilTheTickEnds(timer)) << "the tick never ended";
        }
        EXPECT_TRUE(state.InternetRadi);
        EXPECT_EQ(view.shown.last(), QStringLiteral("U redu"));
        EXPECT_EQ(view.checks, 2);
        if (capability || socketsAllowed) {
            EXPECT_TRUE(view.unavailable.isEmpty()) << view.unavailable.join(QLatin1Char('|')).toStdString();
        } else {
            ASSERT_EQ(view.unavailable.size(), 1) << "said once";
            EXPECT_TRUE(view.unavailable.first().contains(QStringLiteral("ne sme da šalje ICMP poruke")))
                << view.unavailable.first().toStdString();
        }
        monitor.stop();
    }
}

} // namespace
