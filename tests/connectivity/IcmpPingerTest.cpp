/*
 * Sends real echoes to loopback through IcmpPinger, once per socket kind where the behaviour must
 * be the same for both, and checks what its constructor and host lookup do on failure. What the
 * system allows decides what runs: a test that needs a socket skips itself when none can be
 * opened, and one test runs only where the datagram kind is refused. Set-up failures arrive as an
 * IcmpSetupError exception, while a failed echo is an ordinary EchoResult with zero replies and an
 * error code.
 */
#include "platform/net/IcmpEcho.h"

#include "FakePinger.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <array>
#include <thread>

namespace vz {

// The skip messages, PrintTo and the test name suffixes share these words, so they must stay
// letters, digits or underscores for GoogleTest to accept them in a name.
const char* kindName(IcmpSocketKind kind)
{
    return kind == IcmpSocketKind::Datagram ? "datagram" : "raw";
}

// Names the socket kind in test names and messages.
void PrintTo(IcmpSocketKind kind, std::ostream* os)
{
    *os << kindName(kind);
}

} // namespace vz

using namespace vz;

namespace {

// Skips unless the system lets this process open the kind of socket.
#define REQUIRE_ICMP_SOCKET(kind)                                                                                      \
    if (!test::canOpenIcmpSocket(kind)) {                                                                              \
        GTEST_SKIP() << "no " << kindName(kind)                                                                        \
                     << " ICMP socket here (ping sockets need the group in net.ipv4.ping_group_range, raw ones "       \
                        "CAP_NET_RAW)";                                                                                \
    }

class IcmpPingerKinds : public testing::TestWithParam<IcmpSocketKind> { };

TEST_P(IcmpPingerKinds, LoopbackAnswersEveryEcho)
{
    // This has to stay a macro used in the test body: GTEST_SKIP returns from the function it
    // stands in, so inside a helper it would not end the test.
    REQUIRE_ICMP_SOCKET(GetParam());
    const std::array<IcmpSocketKind, 1> kinds {GetParam()};
    // With a single kind on offer the pinger has nothing to fall back on, so the run really tests
    // the parameter.
    IcmpPinger pinger(kinds);
    ASSERT_EQ(pinger.socketKind(), GetParam());

    struct Case {
        QString host;
        int dataSize;
        int ttl;
        int flags;
    };
    const Case cases[] = {
        {QStringLiteral("127.0.0.1"), 56, 32, 0}, {QStringLiteral("localhost"), 0, 64, 0},
        {QStringLiteral("127.1"), 56, 64, 0}, // the short dotted form
        {QStringLiteral("127.0.0.1"), 1000, 1, EchoFlagDontFragment}, {QStringLiteral("127.0.0.1"), 60000, 255, 0},
        {QStringLiteral("127.0.0.1"), 56, 0, 0}, // clamped up to 1
        {QStringLiteral("127.0.0.1"), 56, 999, 0}, // clamped down to 255
    };
    // One socket serves many echoes; each matches only its own reply.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.toStdString() + " size " + std::to_string(c.dataSize) + " ttl " + std::to_string(c.ttl));
        const EchoResult result = pinger.echo(c.host, {c.dataSize, 2000, c.ttl, c.flags});
        EXPECT_EQ(result.replies, 1) << result.errorText.toStdString();
        // The name and the short form must both come out as the full dotted address: 127.1 puts
        // its last number in the low 24 bits, giving 127.0.0.1.
        EXPECT_EQ(result.resolvedAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(result.replyAddress, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(result.status, 0u);
        EXPECT_EQ(result.errorCode, 0);
        EXPECT_EQ(result.dataSize, c.dataSize);
        EXPECT_GE(result.rttMs, 0);
    }
}

TEST_P(IcmpPingerKinds, ParallelPingersTellTheirRepliesApart)
{
    REQUIRE_ICMP_SOCKET(GetParam());
    // A raw socket sees every ICMP message of the machine; the id (and, for
    // the sizes here, the data size) shows whose reply each one got.
    const std::array<IcmpSocketKind, 1> kinds {GetParam()};
    // Each thread writes only the element of its own index, and the totals are read after both
    // joins, so no lock is needed.
    std::array<int, 2> wrong {};
    std::array<int, 2> missed {};
    auto pingMany = [&](int index, int dataSize) {
        // Made inside the thread, so the two loops run on separate pingers at the same time.
        IcmpPinger pinger(kinds);
        for (int i = 0; i < 30; ++i) {
            const EchoResult result = pinger.echo(QStringLiteral("127.0.0.1"), {dataSize, 2000, 64, 0});
            missed[index] += result.replies == 1 ? 0 : 1;
            // A lost reply counts as missed and not as wrong too. The sizes 16 and 200 differ, so
            // a reply taken from the other thread shows by its length.
            wrong[index] += result.replies == 1 && result.dataSize != dataSize ? 1 : 0;
        }
    };
    std::thread first(pingMany, 0, 16);
    std::thread second(pingMany, 1, 200);
    first.join();
    second.join();
    EXPECT_EQ(missed, (std::array<int, 2> {0, 0}));
    EXPECT_EQ(wrong, (std::array<int, 2> {0, 0}));
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, IcmpPingerKinds, testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
    [](const testing::TestParamInfo<IcmpSocketKind>& param) { return std::string(kindName(param.param)); });

TEST(IcmpPinger, DefaultKindsPingLoopback)
{
    std::unique_ptr<Pinger> pinger;
    try {
        // factory() returns the maker and the second call runs it, so the set-up exception can be
        // thrown on this line.
        pinger = IcmpPinger::factory()();
    } catch (const IcmpSetupError& error) {
        GTEST_SKIP() << "neither ICMP socket kind can be opened here: " << error.what();
    }
    // Empty options leave the defaults in force, which is where the 56 bytes expected below come
    // from.
    const EchoResult result = pinger->echo(QStringLiteral("127.0.0.1"), {});
    EXPECT_EQ(result.replies, 1) << result.errorText.toStdString();
    EXPECT_EQ(result.replyAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(result.dataSize, 56);
}

TEST(IcmpPinger, NoSocketKindMeansTheServiceCannotBeSetUp)
{
    try {
        // An empty list leaves no kind to try, so the constructor must throw; FAIL is reached only
        // if it returns.
        IcmpPinger pinger(std::span<const IcmpSocketKind> {});
        FAIL() << "a pinger without a socket was made";
    } catch (const IcmpSetupError& error) {
        EXPECT_NE(error.errorCode(), 0);
        EXPECT_TRUE(error.message().contains(QStringLiteral("ne može da se otvori")));
    }
}

TEST(IcmpPinger, DatagramSocketRefusedReportsWhy)
{
    // The condition is the reverse of the usual one: the refusal can be seen only on a system that
    // denies ping sockets.
    if (test::canOpenIcmpSocket(IcmpSocketKind::Datagram)) {
        GTEST_SKIP() << "ping sockets are allowed here";
    }
    const std::array<IcmpSocketKind, 1> kinds {IcmpSocketKind::Datagram};
    try {
        IcmpPinger pinger(kinds);
        FAIL() << "the datagram socket opened after all";
    } catch (const IcmpSetupError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("ICMP datagram soket"))) << error.what();
        EXPECT_NE(error.errorCode(), 0);
    }
}

// Names that fail without any name server: nothing to look up, and dotted
// forms that do not parse, which must not go out as names.
TEST(IcmpPinger, UnresolvableHostsFailAtOnceWithoutAnEcho)
{
    std::unique_ptr<Pinger> pinger;
    try {
        pinger = IcmpPinger::factory()();
    } catch (const IcmpSetupError& error) {
        GTEST_SKIP() << "neither ICMP socket kind can be opened here: " << error.what();
    }
    for (const QString& host : {QString(), QStringLiteral("256.1.1.1"), QStringLiteral("1.2.3.4.5"),
             QStringLiteral("127..1"), QStringLiteral("1.2.3.")}) {
        SCOPED_TRACE(host.toStdString());
        const EchoResult result = pinger->echo(host, {56, 2000, 64, 0});
        EXPECT_EQ(result.replies, 0);
        EXPECT_TRUE(result.resolvedAddress.isEmpty());
        EXPECT_TRUE(result.replyAddress.isEmpty());
        // A failed lookup puts getaddrinfo's own code in errorCode, whereas a time-out or an ICMP
        // error puts an errno value there.
        EXPECT_EQ(result.errorCode, EAI_NONAME);
        EXPECT_FALSE(result.errorText.isEmpty());
    }
}

TEST(IcmpPinger, ReverseLookupOfLoopbackFindsItsHostsEntry)
{
    std::unique_ptr<Pinger> pinger;
    try {
        pinger = IcmpPinger::factory()();
    } catch (const IcmpSetupError& error) {
        GTEST_SKIP() << "neither ICMP socket kind can be opened here: " << error.what();
    }
    // 127.0.0.1 is in /etc/hosts, which is read before any name server.
    EXPECT_EQ(pinger->lookupHostName(QStringLiteral("127.0.0.1")), QStringLiteral("localhost"));
    // Text that is not an address gives an empty name, not an exception.
    EXPECT_TRUE(pinger->lookupHostName(QStringLiteral("not an address")).isEmpty());
}

} // namespace
