#include "discovery/connectivity/ConnectivityMonitor.h"

#include "FakePinger.h"
#include "common/QStringPrinter.h"
#include "config/LoadedSettings.h"
#include "discovery/WindowState.h"
#include "discovery/connectivity/ConnectivityState.h"
#include "discovery/connectivity/ConnectivityView.h"
#include "platform/net/ConnectedState.h"

#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace vz;

namespace {

// What the monitor did to the window, in order: "Ne radi" / "U redu" for the
// indicator, "check" for the update check, "probe" for the connected-state test.
struct CheckCall {
    bool internetRadi;
    bool timerActive;
};

class FakeView final : public ConnectivityView {
public:
    FakeView(QStringList& log, const ConnectivityState& state, const QTimer& timer)
        : m_log(log)
        , m_state(state)
        , m_timer(timer)
    {
    }
    void SetInternetStatus(bool up) override { m_log << (up ? QStringLiteral("U redu") : QStringLiteral("Ne radi")); }
    void CheckForUpdates() override
    {
        m_log << QStringLiteral("check");
        checks.push_back({m_state.InternetRadi, m_timer.isActive()});
    }
    bool applicationTerminated() const override { return terminated; }
    void echoUnavailable(const QString& reason) override { m_log << QStringLiteral("unavailable: ") + reason; }

    std::vector<CheckCall> checks;
    bool terminated = false;

private:
    QStringList& m_log;
    const ConnectivityState& m_state;
    const QTimer& m_timer;
};

class FakeProbe final : public ConnectivityProbe {
public:
    explicit FakeProbe(QStringList& log)
        : m_log(log)
    {
    }
    bool IsInternetConnected() override
    {
        m_log << QStringLiteral("probe");
        return connected;
    }
    // Read at every question, so a test can change the answer between two ticks.
    bool connected = false;

private:
    QStringList& m_log;
};

const QString HostA = QStringLiteral("a.test");
const QString HostB = QStringLiteral("b.test");
const QString HostC = QStringLiteral("c.test");

class ConnectivityMonitorTest : public testing::Test {
protected:
    ConnectivityMonitorTest()
    {
        timer.setInterval(3000);
        settings.PingList = {HostA, HostB, HostC};
    }
    ~ConnectivityMonitorTest() override
    {
        // No thread may outlive the test: the attempt in progress may end, and the worker with it.
        service.release();
        monitor.stop();
        for (const long tid : service.pingerThreads()) {
            EXPECT_TRUE(test::threadEnds(tid)) << "the ping worker's thread ended with Stop";
        }
    }

    void replies(const QString& host, bool answer, bool blocks = false)
    {
        service.setHost(host, test::FakeHost(answer, QStringLiteral("10.0.0.1"), QString(), blocks));
    }
    // Serves events until the outstanding attempt has reported its end
    // (StartThd is set again by its PING_FINISHED).
    void finishAttempt()
    {
        ASSERT_TRUE(test::processUntil([this] { return state.StartThd; }));
    }
    // Serves events until the outstanding attempt has ended, if any; the
    // echo service's counts are complete only then.
    void drainAttempts() { finishAttempt(); }
    // One timer event, served until the tick has ended: the timer is on again
    // (a tick that waits for its attempt returns at once and ends later).
    void tick()
    {
        monitor.checkNetTimerTimer();
        ASSERT_TRUE(test::serveUntilTheTickEnds(timer)) << "the tick never ended";
    }
    QStringList takeLog() { return std::exchange(log, {}); }

    QStringList log;
    ConnectivityState state;
    LoadedSettings settings;
    WindowState window;
    QTimer timer;
    FakeView view {log, state, timer};
    FakeProbe probe {log};
    test::FakeEchoService service;
    ConnectivityMonitor monitor {state, settings, window, view, probe, service.factory(), timer};
};

TEST_F(ConnectivityMonitorTest, HandlePingStatusTable)
{
    // Three codes have an effect. A reply sets the connection up and keeps the host, a failure
    // sets it down and moves to the next host, and the end of an attempt only allows the next one.
    // Other numbers, the message number included, change nothing.
    struct Case {
        const char* name;
        int code;
        qint32 indexBefore;
        bool radiAfter;
        bool startThdAfter;
        qint32 indexAfter;
        QStringList shown;
    };
    // Before each case: InternetRadi = true for FAILED, false otherwise; StartThd false.
    const Case cases[] = {
        {"finished", PING_FINISHED, 1, false, true, 1, {}},
        {"replied", PING_REPLIED, 1, true, false, 1, {QStringLiteral("U redu")}},
        {"failed", PING_FAILED, 1, false, false, 2, {QStringLiteral("Ne radi")}},
        {"failed on the last host", PING_FAILED, 2, false, false, 0, {QStringLiteral("Ne radi")}},
        {"the message number", WM_PING_STATUS, 1, false, false, 1, {}},
        {"code after the last", 0x0BD4, 1, false, false, 1, {}},
        {"zero", 0, 1, false, false, 1, {}},
        {"negative", -1, 1, false, false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag starts opposite to what a reply or a failure should set, so a code that did
        // nothing would be noticed.
        state.InternetRadi = c.code == PING_FAILED;
        state.StartThd = false;
        state.PingListIndx = c.indexBefore;
        takeLog();
        monitor.HandlePingStatus(c.code);
        EXPECT_EQ(state.InternetRadi, c.radiAfter);
        EXPECT_EQ(state.StartThd, c.startThdAfter);
        EXPECT_EQ(state.PingListIndx, c.indexAfter);
        EXPECT_EQ(takeLog(), c.shown);
    }
}

TEST_F(ConnectivityMonitorTest, NextPingHostWrapsWhenPastTheLastEntry)
{
    struct Case {
        int hosts;
        qint32 before;
        qint32 after;
    };
    const Case cases[] = {
        {3, 0, 1}, {3, 1, 2}, {3, 2, 0}, // the last one goes back to the first
        {1, 0, 0}, // a single host is pinged again and again
        {0, 0, 0}, // "greater than the count minus 1" holds for an empty list as well
        {3, 7, 0}, // an index beyond the end starts over
        {3, -3, -2}, // only a too large index is reset
    };
    for (const Case& c : cases) {
        settings.PingList = QStringList {HostA, HostB, HostC}.mid(0, c.hosts);
        state.PingListIndx = c.before;
        monitor.NextPingHost();
        EXPECT_EQ(state.PingListIndx, c.after) << c.hosts << " hosts, from " << c.before;
    }
}

TEST_F(ConnectivityMonitorTest, StartWithPingShowsDownAndPingsTheFirstHost)
{
    replies(HostA, true);
    monitor.startConnectivityWatch();
    EXPECT_EQ(takeLog(), QStringList {QStringLiteral("Ne radi")});
    EXPECT_FALSE(state.StartThd) << "an attempt is outstanding";
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 3000);
    EXPECT_FALSE(monitor.StartPingAttempt()) << "only one attempt is outstanding";

    finishAttempt();
    EXPECT_TRUE(state.StartThd);
    EXPECT_TRUE(state.InternetRadi);
    EXPECT_EQ(takeLog(), QStringList {QStringLiteral("U redu")});
    EXPECT_EQ(service.pingedHosts(), QStringList {HostA});
    const EchoOptions sent = service.options().constFirst();
    EXPECT_EQ(sent.timeoutMs, 2000);
    EXPECT_EQ(sent.ttl, 32);
    EXPECT_EQ(sent.dataSize, 56);
    EXPECT_EQ(sent.flags, 0);
}

TEST_F(ConnectivityMonitorTest, StartWithConnectedStateTestsOnceAndCreatesNoThread)
{
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        settings.CheckInternetMethod = 0;
        probe.connected = connected;
        timer.stop();
        takeLog();
        monitor.startConnectivityWatch();
        EXPECT_EQ(state.InternetRadi, connected);
        EXPECT_EQ(takeLog(),
            (QStringList {QStringLiteral("Ne radi"), QStringLiteral("probe"),
                connected ? QStringLiteral("U redu") : QStringLiteral("Ne radi")}));
        EXPECT_TRUE(timer.isActive());
        EXPECT_EQ(service.created(), 0);
        EXPECT_TRUE(service.pingerThreads().isEmpty());
    }
}

TEST_F(ConnectivityMonitorTest, AnsweringHostIsPingedAtEveryAttemptAndDrivesTheCheck)
{
    replies(HostA, true);
    monitor.startConnectivityWatch();
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        monitor.checkNetTimerTimer();
        EXPECT_TRUE(view.checks.size() < static_cast<size_t>(tick) || !timer.isActive())
            << "a tick with an attempt outstanding ends only once it has answered";
        ASSERT_TRUE(test::serveUntilTheTickEnds(timer));
        ASSERT_EQ(view.checks.size(), static_cast<size_t>(tick));
        EXPECT_TRUE(view.checks.back().internetRadi);
        EXPECT_FALSE(view.checks.back().timerActive) << "the timer is off during the event";
        EXPECT_FALSE(state.StartThd) << "the next attempt starts at the end of the tick";
    }
    finishAttempt();
    EXPECT_EQ(service.pingedHosts(), (QStringList {HostA, HostA, HostA, HostA}));
    EXPECT_EQ(state.PingListIndx, 0);
}

TEST_F(ConnectivityMonitorTest, FailingFirstHostGivesWayToTheSecond)
{
    replies(HostA, false);
    replies(HostB, true);
    monitor.startConnectivityWatch();
    tick();
    EXPECT_TRUE(view.checks.empty()) << "the first attempt failed";
    EXPECT_EQ(state.PingListIndx, 1);
    EXPECT_EQ(takeLog(), (QStringList {QStringLiteral("Ne radi"), QStringLiteral("Ne radi")}));

    tick();
    ASSERT_EQ(view.checks.size(), 1u);
    EXPECT_TRUE(view.checks.front().internetRadi);
    EXPECT_EQ(takeLog(), (QStringList {QStringLiteral("U redu"), QStringLiteral("check")}));
    finishAttempt();
    EXPECT_EQ(service.pingedHosts(), (QStringList {HostA, HostB, HostB}));
}

TEST_F(ConnectivityMonitorTest, AllHostsFailingWalkTheListRound)
{
    for (const QString& host : {HostA, HostB, HostC}) {
        replies(host, false);
    }
    monitor.startConnectivityWatch();
    QList<qint32> indexes {state.PingListIndx};
    for (int tick = 0; tick < 3; ++tick) {
        this->tick();
        indexes << state.PingListIndx;
        EXPECT_TRUE(timer.isActive());
    }
    finishAttempt();
    indexes << state.PingListIndx;
    EXPECT_EQ(indexes, (QList<qint32> {0, 1, 2, 0, 1}));
    EXPECT_EQ(service.pingedHosts(), (QStringList {HostA, HostB, HostC, HostA}));
    EXPECT_TRUE(view.checks.empty());
    EXPECT_FALSE(state.InternetRadi);
}

TEST_F(ConnectivityMonitorTest, TickChecksWithTheStateOfThePreviousAttempt)
{
    replies(HostA, true);
    monitor.startConnectivityWatch();
    finishAttempt();
    replies(HostA, false); // the attempt started by the next tick fails
    tick();
    ASSERT_EQ(view.checks.size(), 1u);
    EXPECT_TRUE(view.checks.front().internetRadi);
    finishAttempt();
    EXPECT_FALSE(state.InternetRadi);

    tick();
    EXPECT_EQ(view.checks.size(), 1u) << "no check after the failed attempt";
    EXPECT_TRUE(timer.isActive());
}

TEST_F(ConnectivityMonitorTest, PendingResultKeepsTheCheckAwayButNotTheIndicator)
{
    replies(HostA, false);
    replies(HostB, true);
    window.fProcessingUpdFile = true;
    monitor.startConnectivityWatch();
    tick();
    tick();
    EXPECT_TRUE(view.checks.empty());
    EXPECT_TRUE(state.InternetRadi);
    EXPECT_EQ(
        takeLog(), (QStringList {QStringLiteral("Ne radi"), QStringLiteral("Ne radi"), QStringLiteral("U redu")}));
    EXPECT_TRUE(timer.isActive());

    window.fProcessingUpdFile = false; // the run's end resets it
    tick();
    EXPECT_EQ(view.checks.size(), 1u);
}

// An attempt that never answers: the tick begins and returns, the thread's
// other timers go on meanwhile, and the wait limit ends the tick as the wait
// did: the check with the state as it was, no second attempt beside the
// outstanding one, the timer on again.
TEST_F(ConnectivityMonitorTest, TickWaitingForAHungAttemptNeverBlocksAndEndsAtTheLimit)
{
    replies(HostA, true, true); // answers only once released
    ConnectivityMonitor bounded(state, settings, window, view, probe, service.factory(), timer, 1000);
    bounded.startConnectivityWatch();
    state.InternetRadi = true; // what the attempt before the hung one found
    takeLog();
    int ticks = 0;
    QTimer other;
    other.setInterval(10);
    QObject::connect(&other, &QTimer::timeout, [&ticks] { ++ticks; });
    other.start();

    bounded.checkNetTimerTimer();
    EXPECT_FALSE(timer.isActive()) << "the tick waits for the attempt, off the thread";
    EXPECT_TRUE(view.checks.empty());
    ASSERT_TRUE(test::processUntil([&ticks] { return ticks >= 3; }));
    EXPECT_FALSE(timer.isActive()) << "the other timer ticked while the tick still waited";
    EXPECT_TRUE(view.checks.empty());
    ASSERT_TRUE(test::serveUntilTheTickEnds(timer)) << "the limit ends the tick";
    EXPECT_EQ(takeLog(), QStringList {QStringLiteral("check")}) << "as a wait that ran out did";
    ASSERT_EQ(view.checks.size(), 1u);
    EXPECT_TRUE(view.checks.front().internetRadi);
    EXPECT_FALSE(view.checks.front().timerActive);
    EXPECT_FALSE(state.StartThd) << "the hung attempt is still outstanding";
    EXPECT_EQ(service.created(), 1) << "no second attempt beside the outstanding one";

    service.release();
    drainAttempts();
    EXPECT_EQ(service.pingedHosts().size(), 1) << "no second attempt beside the outstanding one";
    EXPECT_TRUE(state.InternetRadi);
    EXPECT_TRUE(timer.isActive()) << "the late answer ends no tick a second time";
    EXPECT_EQ(view.checks.size(), 1u);
    timer.stop();
    bounded.checkNetTimerTimer();
    ASSERT_TRUE(test::serveUntilTheTickEnds(timer));
    EXPECT_EQ(view.checks.size(), 2u);
    drainAttempts();
    EXPECT_EQ(service.pingedHosts().size(), 2);
    bounded.stop();
}

// A second timer event while a tick waits for its attempt begins no second
// tick: one check, one attempt more.
TEST_F(ConnectivityMonitorTest, EventWhileATickWaitsIsIgnored)
{
    replies(HostA, true, true);
    monitor.startConnectivityWatch();
    state.InternetRadi = true;
    monitor.checkNetTimerTimer();
    monitor.checkNetTimerTimer();
    EXPECT_TRUE(view.checks.empty());
    service.release();
    ASSERT_TRUE(test::serveUntilTheTickEnds(timer));
    finishAttempt();
    EXPECT_EQ(view.checks.size(), 1u);
    EXPECT_EQ(service.pingedHosts().size(), 2);
}

TEST_F(ConnectivityMonitorTest, ConnectedStateIsRefreshedOncePerTickAfterTheCheck)
{
    settings.CheckInternetMethod = 0;
    probe.connected = true;
    monitor.startConnectivityWatch();
    takeLog();
    probe.connected = false;
    tick();
    EXPECT_EQ(takeLog(), (QStringList {QStringLiteral("check"), QStringLiteral("probe"), QStringLiteral("Ne radi")}));
    EXPECT_FALSE(state.InternetRadi);
    EXPECT_TRUE(timer.isActive());

    tick();
    EXPECT_EQ(takeLog(), (QStringList {QStringLiteral("probe"), QStringLiteral("Ne radi")}));
    probe.connected = true;
    tick();
    tick();
    EXPECT_EQ(takeLog(),
        (QStringList {QStringLiteral("probe"), QStringLiteral("U redu"), QStringLiteral("check"),
            QStringLiteral("probe"), QStringLiteral("U redu")}));
    EXPECT_EQ(service.created(), 0);
}

TEST_F(ConnectivityMonitorTest, SwitchToPingStartsAnAttemptWithoutWaiting)
{
    settings.CheckInternetMethod = 0;
    monitor.startConnectivityWatch();
    replies(HostA, true);
    settings.CheckInternetMethod = 1; // the settings dialog
    bool eventsServed = false;
    QTimer::singleShot(0, [&eventsServed] { eventsServed = true; });
    monitor.checkNetTimerTimer();
    EXPECT_FALSE(eventsServed) << "the tick waited although no attempt was outstanding";
    EXPECT_FALSE(state.StartThd) << "the attempt starts at the end of the tick";
    EXPECT_TRUE(timer.isActive());
    drainAttempts();
    EXPECT_EQ(service.created(), 1);

    tick();
    ASSERT_EQ(view.checks.size(), 1u);
    EXPECT_TRUE(view.checks.front().internetRadi);
}

TEST_F(ConnectivityMonitorTest, SwitchToConnectedStateStillHandlesTheOutstandingAttempt)
{
    replies(HostA, true, true);
    monitor.startConnectivityWatch();
    settings.CheckInternetMethod = 0;
    takeLog();
    tick();
    EXPECT_EQ(takeLog(), (QStringList {QStringLiteral("probe"), QStringLiteral("Ne radi")}));

    service.release();
    drainAttempts();
    EXPECT_EQ(service.created(), 1);
    EXPECT_TRUE(state.InternetRadi);
    EXPECT_EQ(takeLog(), QStringList {QStringLiteral("U redu")});
    tick();
    EXPECT_EQ(view.checks.size(), 1u);
    EXPECT_FALSE(state.InternetRadi) << "the connected-state test has the last word";
}

TEST_F(ConnectivityMonitorTest, TerminatingProgramStartsNothingAndLeavesTheTimerOff)
{
    replies(HostA, true, true);
    monitor.startConnectivityWatch();
    state.InternetRadi = true;
    monitor.checkNetTimerTimer();
    view.terminated = true; // while the tick waits for its attempt
    service.release();
    drainAttempts();
    EXPECT_TRUE(view.checks.empty());
    EXPECT_FALSE(timer.isActive());

    EXPECT_FALSE(monitor.StartPingAttempt());
    monitor.checkNetTimerTimer();
    drainAttempts();
    EXPECT_EQ(service.created(), 1);
    EXPECT_TRUE(view.checks.empty());
    EXPECT_FALSE(timer.isActive());
}

TEST_F(ConnectivityMonitorTest, EchoThatCannotBeSentFallsBackToTheConnectedStateSaidOnce)
{
    service.failSetup(true);
    probe.connected = true;
    monitor.startConnectivityWatch();
    finishAttempt();
    ASSERT_EQ(log.size(), 4) << log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(log.at(0), QStringLiteral("Ne radi"));
    EXPECT_TRUE(log.at(1).startsWith(QStringLiteral("unavailable: "))) << log.at(1).toStdString();
    EXPECT_GT(log.at(1).size(), QStringLiteral("unavailable: ").size()) << "the reason is given";
    EXPECT_EQ(log.mid(2), (QStringList {QStringLiteral("probe"), QStringLiteral("U redu")}));
    EXPECT_TRUE(state.InternetRadi) << "the indicator tells the truth";
    takeLog();
    for (int tick = 0; tick < 3; ++tick) {
        this->tick();
    }
    drainAttempts();
    EXPECT_EQ(service.created(), 1) << "no echo is tried again";
    EXPECT_EQ(view.checks.size(), 3u);
    EXPECT_EQ(log.count(QStringLiteral("probe")), 3);
    EXPECT_FALSE(log.join(QLatin1Char('|')).contains(QStringLiteral("unavailable"))) << "said once";
    probe.connected = false;
    tick();
    EXPECT_FALSE(state.InternetRadi);
}

TEST_F(ConnectivityMonitorTest, EmptyOrStaleHostListDoesNotBreakTheMonitor)
{
    settings.PingList.clear();
    monitor.startConnectivityWatch();
    EXPECT_EQ(service.created(), 0);
    tick();
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(service.created(), 0);

    replies(HostA, true);
    settings.PingList = {HostA, HostB, HostC};
    state.PingListIndx = 7;
    EXPECT_TRUE(monitor.StartPingAttempt());
    finishAttempt();
    EXPECT_EQ(service.pingedHosts(), QStringList {HostA});
    EXPECT_EQ(state.PingListIndx, 0);
}

TEST_F(ConnectivityMonitorTest, EveryAttemptRunsOnTheOneWorkerThread)
{
    replies(HostA, true);
    monitor.startConnectivityWatch();
    for (int tick = 0; tick < 4; ++tick) {
        this->tick();
    }
    finishAttempt();
    EXPECT_EQ(service.pingedHosts().size(), 5);
    const QList<long> threads = service.pingerThreads();
    ASSERT_EQ(threads.size(), 1) << "one echo component, kept for every attempt";
    EXPECT_NE(threads.constFirst(), static_cast<long>(::gettid())) << "made on the worker, not the main thread";
    EXPECT_TRUE(test::threadAlive(threads.constFirst())) << "it waits for the next attempt";
}

TEST_F(ConnectivityMonitorTest, StopLetsTheAttemptInProgressReportAndEndsTheWorker)
{
    replies(HostA, true, true); // answers only once released
    monitor.startConnectivityWatch();
    ASSERT_TRUE(test::processUntil([this] { return !service.pingedHosts().isEmpty(); })) << "the echo has begun";
    // Released from another thread a while after Stop has been asked for:
    // Stop must still be waiting for the attempt then.
    std::atomic<bool> stopReturned = false;
    std::atomic<bool> returnedBeforeRelease = false;
    std::thread releaser([this, &stopReturned, &returnedBeforeRelease] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        returnedBeforeRelease = stopReturned.load();
        service.release();
    });
    monitor.stop();
    stopReturned = true;
    releaser.join();
    EXPECT_FALSE(returnedBeforeRelease) << "Stop waits for the attempt in progress";
    ASSERT_EQ(service.pingerThreads().size(), 1);
    EXPECT_TRUE(test::threadEnds(service.pingerThreads().constFirst())) << "the worker has ended";
    finishAttempt();
    EXPECT_TRUE(state.InternetRadi) << "the codes of the last attempt still arrive";

    EXPECT_FALSE(monitor.StartPingAttempt());
    monitor.checkNetTimerTimer();
    EXPECT_TRUE(state.StartThd) << "no attempt after the stop";
    test::processUntil([] { return false; }, 100);
    EXPECT_EQ(service.created(), 1) << "no new worker or attempt after the stop";
}

TEST(ConnectivityMonitorRealEcho, LoopbackAnswersAndTheCheckRuns)
{
    if (!test::canOpenIcmpSocket(IcmpSocketKind::Datagram) && !test::canOpenIcmpSocket(IcmpSocketKind::Raw)) {
        GTEST_SKIP() << "neither ICMP socket kind can be opened here";
    }
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        QStringList log;
        ConnectivityState state;
        LoadedSettings settings;
        WindowState window;
        settings.PingList = {host};
        QTimer timer;
        timer.setInterval(3000);
        FakeView view(log, state, timer);
        FakeProbe probe(log);
        ConnectivityMonitor monitor(state, settings, window, view, probe, IcmpPinger::factory(), timer);
        monitor.startConnectivityWatch();
        monitor.checkNetTimerTimer();
        ASSERT_TRUE(test::serveUntilTheTickEnds(timer));
        EXPECT_TRUE(state.InternetRadi);
        EXPECT_EQ(view.checks.size(), 1u);
        EXPECT_EQ(log, (QStringList {QStringLiteral("Ne radi"), QStringLiteral("U redu"), QStringLiteral("check")}));
        EXPECT_TRUE(test::processUntil([&state] { return state.StartThd; }));
        EXPECT_TRUE(state.InternetRadi);
    }
}

} // namespace
