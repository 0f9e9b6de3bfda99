/*
 * Drives TPingThread as its owner does: set the request fields, call ping(), serve events until
 * PING_FINISHED arrives, then read the result fields from the same object. Most of the tests use a
 * fake echo service that records hosts, options, lookups and how many components were made; the
 * last ones open real ICMP sockets. The fixture's service and recorder are shared by all workers
 * of a test, so the recorded codes pile up unless the test clears them. Together the tests pin
 * down the order of the codes, the reuse of one echo component and the difference between a failed
 * ping and an unavailable service.
 */
#include "discovery/connectivity/TPingThread.h"

#include "FakePinger.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vz;

namespace {

// Receives the codes as the main window does: queued, on the main thread.
class CodeRecorder : public QObject {
public:
    // Connected by member pointer, so it needs neither a slot declaration nor Q_OBJECT.
    void record(int code)
    {
        codes << code;
        // Once false it stays false, so a single delivery on a wrong thread is still seen at the
        // end of the test.
        onMainThread = onMainThread && QThread::currentThread() == thread();
    }
    QList<int> codes;
    bool onMainThread = true;
};

class TPingThreadTest : public testing::Test {
protected:
    // A worker whose codes go to the recorder.
    std::unique_ptr<TPingThread> makeWorker(PingerFactory pingers)
    {
        // The workers are locals of the tests and the recorder is a member of the fixture, so the
        // recorder outlives the workers connected to it.
        auto thread = std::make_unique<TPingThread>(std::move(pingers));
        QObject::connect(thread.get(), &TPingThread::status, &recorder, &CodeRecorder::record, Qt::QueuedConnection);
        return thread;
    }
    // Queues one attempt and serves events until its last code has arrived.
    void attempt(TPingThread& thread)
    {
        // Counting from the present number lets one worker make several attempts: with one
        // PING_FINISHED already recorded, the wait ends at the second. Clear the codes before this
        // call, not during it.
        const qsizetype finishedBefore = recorder.codes.count(PING_FINISHED);
        // A failed ASSERT leaves only this helper; the calling test goes on and its own checks
        // then run on stale results.
        ASSERT_TRUE(thread.ping());
        ASSERT_TRUE(test::processUntil([&] { return recorder.codes.count(PING_FINISHED) > finishedBefore; }));
    }
    // Runs one attempt to its end and keeps the object for its fields.
    std::unique_ptr<TPingThread> runAttempt(const QString& host, PingerFactory pingers)
    {
        auto thread = makeWorker(std::move(pingers));
        // The request has to be complete before ping() is called inside attempt(), since the
        // worker may start on it at once.
        thread->PingHostName = host;
        thread->PingTimeout = 2000;
        thread->PingTTL = 32;
        attempt(*thread);
        return thread;
    }

    test::FakeEchoService service;
    CodeRecorder recorder;
};

TEST_F(TPingThreadTest, ReplyPostsRepliedThenFinished)
{
    service.setHost(QStringLiteral("a.test"), test::FakeHost(true, QStringLiteral("10.1.2.3")));
    const auto thread = runAttempt(QStringLiteral("  a.test "), service.factory());
    EXPECT_EQ(recorder.codes, (QList<int> {PING_REPLIED, PING_FINISHED}));
    EXPECT_TRUE(recorder.onMainThread);
    EXPECT_EQ(service.pingedHosts(), QStringList {QStringLiteral("a.test")}) << "the name is trimmed";
    EXPECT_EQ(thread->ReplyTotal, 1);
    EXPECT_EQ(thread->DnsHostIP, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(thread->ReplyIPAddr, QStringLiteral("10.1.2.3"));
    // Without a reverse lookup the host name falls back to the address.
    EXPECT_EQ(thread->ReplyHostName, QStringLiteral("10.1.2.3"));
    EXPECT_EQ(thread->ReplyRTT, 3u);
    EXPECT_EQ(thread->ReplyDataSize, 56);
    EXPECT_EQ(thread->ErrCode, 0);
    EXPECT_TRUE(service.lookedUp().isEmpty()) << "no reverse look-up unless asked";
}

TEST_F(TPingThreadTest, NoReplyPostsFailedThenFinished)
{
    service.setHost(QStringLiteral("quiet.test"), test::FakeHost(false, QStringLiteral("10.9.9.9")));
    const auto thread = runAttempt(QStringLiteral("quiet.test"), service.factory());
    EXPECT_EQ(recorder.codes, (QList<int> {PING_FAILED, PING_FINISHED}));
    EXPECT_EQ(thread->ReplyTotal, 0);
    // The resolved address is kept even when the host is silent; only the reply's own address
    // stays empty.
    EXPECT_EQ(thread->DnsHostIP, QStringLiteral("10.9.9.9"));
    EXPECT_TRUE(thread->ReplyIPAddr.isEmpty());
    EXPECT_EQ(thread->ErrCode, 110);
    EXPECT_EQ(thread->ErrString, QStringLiteral("no echo reply"));
}

TEST_F(TPingThreadTest, ComponentThatCannotBeMadeIsUnavailableOrAFailure)
{
    // No echo service at all is said as such (the owner turns to another way);
    // any other failure of the component is a failed attempt.
    for (const bool otherError : {false, true}) {
        SCOPED_TRACE(otherError ? "other error" : "IcmpSetupError");
        // The recorder is shared by both rounds, so the codes of the first must go before the
        // second is judged.
        recorder.codes.clear();
        service.failSetup(true, otherError);
        auto thread = makeWorker(service.factory());
        QStringList reasons;
        // attempt() waits for PING_FINISHED only. The reason is there by then because queued calls
        // from one thread to one receiver arrive in order, provided the worker emits unavailable
        // first.
        QObject::connect(
            thread.get(), &TPingThread::unavailable, &recorder,
            [&reasons](const QString& reason) { reasons << reason; }, Qt::QueuedConnection);
        thread->PingHostName = QStringLiteral("a.test");
        attempt(*thread);
        if (otherError) {
            EXPECT_EQ(recorder.codes, (QList<int> {PING_FAILED, PING_FINISHED}));
            EXPECT_TRUE(reasons.isEmpty());
        } else {
            // No PING_FAILED here: an owner that counts failures must not count a missing service
            // as a silent host.
            EXPECT_EQ(recorder.codes, (QList<int> {PING_FINISHED}));
            ASSERT_EQ(reasons.size(), 1);
            EXPECT_EQ(reasons.first(), thread->ErrString);
        }
        EXPECT_NE(thread->ErrCode, 0);
        EXPECT_FALSE(thread->ErrString.isEmpty());
        EXPECT_TRUE(service.pingedHosts().isEmpty());
    }
}

TEST_F(TPingThreadTest, ZeroFieldsKeepTheComponentDefaults)
{
    service.setHost(QStringLiteral("a.test"), test::FakeHost(true));
    struct Case {
        qint32 size, timeout, ttl, flags;
        EchoOptions expected;
    };
    // A zero leaves the default for that field alone: in the second row the size stays 56 while
    // the time-out and TTL are taken from the request.
    const Case cases[] = {
        {0, 0, 0, 0, {56, 4000, 64, 0}},
        {0, 2000, 32, 0, {56, 2000, 32, 0}},
        {100, 10, 1, EchoFlagDontFragment, {100, 10, 1, EchoFlagDontFragment}},
    };
    const auto thread = makeWorker(service.factory());
    for (const Case& c : cases) {
        thread->PingHostName = QStringLiteral("a.test");
        thread->PingSize = c.size;
        thread->PingTimeout = c.timeout;
        thread->PingTTL = c.ttl;
        thread->PingFlags = c.flags;
        attempt(*thread);
        // The service is shared by the rows, so the last entry belongs to the attempt just made.
        const EchoOptions got = service.options().constLast();
        EXPECT_EQ(got.dataSize, c.expected.dataSize);
        EXPECT_EQ(got.timeoutMs, c.expected.timeoutMs);
        EXPECT_EQ(got.ttl, c.expected.ttl);
        EXPECT_EQ(got.flags, c.expected.flags);
    }
}

TEST_F(TPingThreadTest, ReverseLookupOnlyWhenAskedAndFound)
{
    struct Case {
        const char* name;
        QString address;
        QString reverseName;
        bool lookup;
        QString replyHostName;
        QStringList lookedUp;
    };
    const QString address = QStringLiteral("10.0.0.1");
    const Case cases[] = {
        {"found", address, QStringLiteral("server.test"), true, QStringLiteral("server.test"), {address}},
        {"not asked", address, QStringLiteral("server.test"), false, address, {}},
        {"nothing found", address, QString(), true, address, {address}},
        {"zero address", QStringLiteral("0.0.0.0"), QStringLiteral("never.test"), true, QStringLiteral("0.0.0.0"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new service for each row starts with an empty lookup list. It is declared before the
        // worker and so outlives it.
        test::FakeEchoService fresh;
        fresh.setHost(QStringLiteral("host.test"), test::FakeHost(true, c.address, c.reverseName));
        const auto thread = makeWorker(fresh.factory());
        thread->PingHostName = QStringLiteral("host.test");
        thread->PingLookupReply = c.lookup;
        attempt(*thread);
        EXPECT_EQ(thread->ReplyIPAddr, c.address);
        EXPECT_EQ(thread->ReplyHostName, c.replyHostName);
        EXPECT_EQ(fresh.lookedUp(), c.lookedUp);
    }
}

TEST_F(TPingThreadTest, OneWorkerMakesAttemptAfterAttemptWithTheirOwnRequestAndResults)
{
    service.setHost(QStringLiteral("a.test"), test::FakeHost(true, QStringLiteral("10.1.2.3")));
    service.setHost(QStringLiteral("quiet.test"), test::FakeHost(false, QStringLiteral("10.9.9.9")));
    const auto thread = makeWorker(service.factory());
    thread->PingHostName = QStringLiteral("a.test");
    attempt(*thread);
    EXPECT_EQ(thread->ReplyIPAddr, QStringLiteral("10.1.2.3"));

    thread->PingHostName = QStringLiteral("quiet.test");
    attempt(*thread);
    // The codes are not cleared between the two attempts, so this is the sequence of both.
    EXPECT_EQ(recorder.codes, (QList<int> {PING_REPLIED, PING_FINISHED, PING_FAILED, PING_FINISHED}));
    EXPECT_EQ(thread->DnsHostIP, QStringLiteral("10.9.9.9"));
    EXPECT_TRUE(thread->ReplyIPAddr.isEmpty()) << "nothing of the earlier reply is left";
    EXPECT_TRUE(thread->ReplyHostName.isEmpty());
    EXPECT_EQ(thread->ReplyTotal, 0);
    EXPECT_EQ(thread->ErrCode, 110);
    EXPECT_EQ(service.pingedHosts().size(), 2);
    EXPECT_TRUE(thread->isRunning()) << "the thread waits for the next attempt";
    // There is one entry for each component made, so a single one after two attempts means it was
    // reused.
    const QList<long> threads = service.pingerThreads();
    ASSERT_EQ(threads.size(), 1) << "one component serves both attempts";
    EXPECT_NE(threads.at(0), static_cast<long>(::gettid())) << "made on the worker's thread";

    // Stopping is final: the thread ends, ping() returns false and the count of pinged hosts stays
    // at two.
    thread->stop();
    EXPECT_TRUE(thread->isFinished());
    EXPECT_FALSE(thread->ping()) << "a stopped worker takes no attempt";
    EXPECT_EQ(service.pingedHosts().size(), 2);
}

// A resident instance pings every few seconds: one echo socket serves every
// attempt, and only a component that could not be made is tried again.
TEST_F(TPingThreadTest, EchoComponentIsKeptBetweenAttemptsAndRemadeOnlyAfterItsSetupFailed)
{
    service.setHost(QStringLiteral("a.test"), test::FakeHost(true, QStringLiteral("10.1.2.3")));
    service.setHost(QStringLiteral("quiet.test"), test::FakeHost(false, QStringLiteral("10.9.9.9")));
    const auto thread = makeWorker(service.factory());
    // The middle host doesn't answer, but that is a failed ping and not a failed set-up, so the
    // count of components stays at 1 throughout.
    const struct {
        const char* host;
        int createdAfter;
        QList<int> codes;
    } attempts[] = {
        {"a.test", 1, {PING_REPLIED, PING_FINISHED}},
        {"quiet.test", 1, {PING_FAILED, PING_FINISHED}},
        {"a.test", 1, {PING_REPLIED, PING_FINISHED}},
    };
    for (const auto& step : attempts) {
        SCOPED_TRACE(step.host);
        recorder.codes.clear();
        thread->PingHostName = QString::fromLatin1(step.host);
        attempt(*thread);
        EXPECT_EQ(recorder.codes, step.codes);
        EXPECT_EQ(service.created(), step.createdAfter);
    }

    // No echo service at first: every attempt tries to make one until it can.
    const auto late = makeWorker(service.factory());
    late->PingHostName = QStringLiteral("a.test");
    // The service already counts the first worker's component, so the second worker is measured
    // from here.
    const int before = service.created();
    // The count rises by 1 on each of the first three attempts, two failures and one success, and
    // the fourth reuses the component, which gives 3.
    for (const bool fails : {true, true, false, false}) {
        recorder.codes.clear();
        service.failSetup(fails, false);
        attempt(*late);
        EXPECT_EQ(recorder.codes.contains(PING_REPLIED), !fails);
    }
    EXPECT_EQ(service.created() - before, 3) << "two failed set-ups, then one component for the rest";
}

TEST_F(TPingThreadTest, RealEchoSocketIsOpenedOnceForManyAttempts)
{
    if (!test::canOpenIcmpSocket(IcmpSocketKind::Datagram) && !test::canOpenIcmpSocket(IcmpSocketKind::Raw)) {
        GTEST_SKIP() << "neither ICMP socket kind can be opened here";
    }
    // Shared with the copy of the factory that the worker holds, and atomic because the worker's
    // thread increments it while the test reads it here.
    auto opened = std::make_shared<std::atomic_int>(0);
    const auto thread = makeWorker([opened] {
        ++*opened;
        return IcmpPinger::factory()();
    });
    // The fields are set once and hold for all five attempts, as ping() can be called again
    // without filling them in anew.
    thread->PingHostName = QStringLiteral("127.0.0.1");
    thread->PingTimeout = 2000;
    for (int i = 0; i < 5; ++i) {
        attempt(*thread);
    }
    EXPECT_EQ(recorder.codes.count(PING_REPLIED), 5) << "replies are matched to their own request on the kept socket";
    EXPECT_EQ(opened->load(), 1);
}

TEST_F(TPingThreadTest, WorkerThatNeverPingedStopsWithoutAThread)
{
    TPingThread thread(service.factory());
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.ping());
    // Neither the constructor nor stop() calls the factory; a component is first made for an
    // attempt.
    EXPECT_EQ(service.created(), 0);
}

TEST_F(TPingThreadTest, RealEchoToLoopback)
{
    if (!test::canOpenIcmpSocket(IcmpSocketKind::Datagram) && !test::canOpenIcmpSocket(IcmpSocketKind::Raw)) {
        GTEST_SKIP() << "neither ICMP socket kind can be opened here";
    }
    // The name and the address must give the same result, so the lookup of "localhost" is covered
    // on the worker's thread as well.
    for (const QString& host : {QStringLiteral("127.0.0.1"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        recorder.codes.clear();
        const auto thread = runAttempt(host, IcmpPinger::factory());
        EXPECT_EQ(recorder.codes, (QList<int> {PING_REPLIED, PING_FINISHED})) << thread->ErrString.toStdString();
        EXPECT_TRUE(recorder.onMainThread);
        EXPECT_EQ(thread->ReplyTotal, 1);
        EXPECT_EQ(thread->DnsHostIP, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(thread->ReplyIPAddr, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(thread->ReplyDataSize, 56);
    }
}

TEST_F(TPingThreadTest, RealSetupFailureReportsUnavailable)
{
    // The empty list makes the real constructor throw IcmpSetupError on the worker's thread, so
    // this path is tested on systems with and without ICMP sockets.
    const PingerFactory noSockets = [] { return std::make_unique<IcmpPinger>(std::span<const IcmpSocketKind> {}); };
    const auto thread = runAttempt(QStringLiteral("127.0.0.1"), noSockets);
    EXPECT_EQ(recorder.codes, (QList<int> {PING_FINISHED})) << "no PING_FAILED: the unavailable signal says it";
    EXPECT_TRUE(thread->ErrString.contains(QStringLiteral("ne može da se otvori")));
}

} // namespace
