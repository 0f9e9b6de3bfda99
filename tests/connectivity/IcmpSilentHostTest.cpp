// Echoes to a loopback that answers none (run by run-in-netns.sh
// --echo-ignored in a private network namespace): the time-out, and answers
// forged by the test itself for the ICMP error and the stray replies.
#include "discovery/connectivity/TPingThread.h"
#include "platform/net/IcmpEcho.h"
#include "platform/net/IcmpPacket.h"

#include "FakePinger.h"
#include "common/QStringPrinter.h"

#include <QObject>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace vz;

namespace {

// Only the exact value 1 counts; with the variable unset or different, the tests of the fixture
// skip.
bool echoIgnored()
{
    return qEnvironmentVariable("VZ_ECHO_IGNORED") == QLatin1String("1");
}

// Answers each echo request on loopback in the test's own way, through a raw
// socket that sees every ICMP message of the namespace.
class ForgedResponder {
public:
    enum class Mode {
        TimeExceeded, // an ICMP error that quotes the request
        StrayThenReply, // an error and a reply for another sequence, then the true reply
    };

    // The thread starts in the body, when every member is already initialised, because run() uses
    // the mode, the socket and the stop flag at once. If the socket can't be opened no thread
    // starts, and the tests find out through valid().
    explicit ForgedResponder(Mode mode)
        : m_mode(mode)
        , m_socket(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP))
    {
        if (m_socket.valid()) {
            m_thread = std::thread([this] { run(); });
        }
    }
    // The flag must be set before the join, or run() would never return. The socket is closed
    // after this body, when the thread no longer uses it.
    ~ForgedResponder()
    {
        m_stop = true;
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool valid() const { return m_socket.valid(); }

private:
    // Bytes 2 and 3 hold the checksum, high byte first. They are zeroed beforehand because the sum
    // covers them too, and an old value would spoil the new one.
    static QByteArray withChecksum(QByteArray icmp)
    {
        icmp[2] = 0;
        icmp[3] = 0;
        const quint16 sum = internetChecksum(icmp);
        icmp[2] = static_cast<char>(sum >> 8);
        icmp[3] = static_cast<char>(sum & 0xff);
        return icmp;
    }
    // Writes the sequence to bytes 6 and 7, high byte first: 1001 is stored as 03 e9. The checksum
    // is stale afterwards, so callers pass the result on to withChecksum.
    static QByteArray withSequence(QByteArray icmp, quint16 sequence)
    {
        icmp[6] = static_cast<char>(sequence >> 8);
        icmp[7] = static_cast<char>(sequence & 0xff);
        return icmp;
    }
    // The 8 fixed bytes are type 11, code 0 and zeros. After them come the request's IP header and
    // its first 8 bytes, which carry the id and sequence that tie the error to its echo. With a
    // 20-byte IP header the message has 36 bytes.
    static QByteArray timeExceeded(const QByteArray& ipHeader, const QByteArray& request)
    {
        return withChecksum(QByteArray::fromHex("0b00000000000000") + ipHeader + request.left(8));
    }
    // Turns the request into its reply by changing the type, so the id and the data come back as
    // they were sent. The checksum is computed last, over the final bytes.
    static QByteArray reply(QByteArray request, quint16 sequence)
    {
        request[0] = static_cast<char>(IcmpEchoReply);
        return withChecksum(withSequence(std::move(request), sequence));
    }

    // Takes the ICMP message alone: the kernel puts the IP header in front, as the socket does not
    // set IP_HDRINCL.
    void send(const QByteArray& icmp)
    {
        sockaddr_in loopback {};
        loopback.sin_family = AF_INET;
        loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(m_socket.get(), icmp.constData(), static_cast<size_t>(icmp.size()), 0,
            reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback);
    }

    void run()
    {
        // Larger than the 65535 bytes an IPv4 packet can have, so nothing is cut off.
        QByteArray buffer(70000, Qt::Uninitialized);
        while (!m_stop) {
            pollfd waitFor {m_socket.get(), POLLIN, 0};
            // The wait is kept to 20 ms so that the loop soon notices m_stop and the destructor's
            // join is short.
            if (::poll(&waitFor, 1, 20) <= 0) {
                continue;
            }
            const ssize_t size = ::recv(m_socket.get(), buffer.data(), static_cast<size_t>(buffer.size()), 0);
            // 28 is the smallest IP header, 20 bytes, plus the 8-byte ICMP header. A failed recv
            // returns -1 and is dropped here as well.
            if (size < 28) {
                continue;
            }
            const QByteArray packet = buffer.left(size);
            // A raw socket delivers the IP header too. Its low four bits give the length in 32-bit
            // words: 0x45 means 5 * 4 = 20 bytes.
            const int ipHeaderSize = (static_cast<quint8>(packet[0]) & 0x0f) * 4;
            const QByteArray request = packet.mid(ipHeaderSize);
            // The forged messages go to loopback as well and can come back to this socket;
            // accepting nothing but requests keeps the responder from answering itself.
            if (request.size() < 8 || static_cast<quint8>(request[0]) != IcmpEchoRequest) {
                continue;
            }
            const auto sequence
                = static_cast<quint16>((static_cast<quint8>(request[6]) << 8) | static_cast<quint8>(request[7]));
            if (m_mode == Mode::TimeExceeded) {
                send(timeExceeded(packet.left(ipHeaderSize), request));
            } else {
                // Wraps at 16 bits: 65000 becomes 464, which still differs from the real sequence.
                const quint16 other = sequence + 1000;
                send(timeExceeded(packet.left(ipHeaderSize), withChecksum(withSequence(request, other))));
                send(reply(request, other));
                // The true reply goes last, so a pinger that took the stray error for its own
                // would already have ended without a reply.
                send(reply(request, sequence));
            }
        }
    }

    Mode m_mode;
    UniqueFd m_socket;
    // Atomic because the destructor sets it on the test's thread while run() reads it on another.
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

class IcmpSilentHost : public testing::TestWithParam<IcmpSocketKind> {
protected:
    // A skip in SetUp keeps the test body from running, so the tests need no checks of their own.
    void SetUp() override
    {
        if (!echoIgnored()) {
            GTEST_SKIP() << "needs a loopback that answers no echo (run-in-netns.sh --echo-ignored)";
        }
        if (!test::canOpenIcmpSocket(GetParam())) {
            GTEST_SKIP() << "this kind of ICMP socket cannot be opened here";
        }
    }
    // The pinger is built straight in the caller's variable, so its type need not be movable. The
    // list of kinds ends with this call and serves the constructor alone.
    IcmpPinger pinger() const
    {
        const std::array<IcmpSocketKind, 1> kinds {GetParam()};
        return IcmpPinger(kinds);
    }
};

TEST_P(IcmpSilentHost, NoReplyTimesOut)
{
    IcmpPinger silent = pinger();
    const EchoResult result = silent.echo(QStringLiteral("127.0.0.1"), {56, 300, 64, 0});
    EXPECT_EQ(result.replies, 0);
    EXPECT_EQ(result.errorCode, ETIMEDOUT);
    EXPECT_FALSE(result.errorText.isEmpty());
    // The address is known before the echo goes out, so it is reported even though nothing
    // answered.
    EXPECT_EQ(result.resolvedAddress, QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(result.replyAddress.isEmpty());
}

TEST_P(IcmpSilentHost, IcmpErrorAboutTheEchoEndsTheWait)
{
    // Made before the echo is sent: its socket is open from here on and queues the request even if
    // the thread has not reached its poll yet.
    ForgedResponder responder(ForgedResponder::Mode::TimeExceeded);
    ASSERT_TRUE(responder.valid());
    IcmpPinger answered = pinger();
    // A long time-out: a missed error would show as ETIMEDOUT.
    const EchoResult result = answered.echo(QStringLiteral("127.0.0.1"), {56, 10000, 64, 0});
    EXPECT_EQ(result.replies, 0);
    EXPECT_EQ(result.errorCode, EHOSTUNREACH) << result.errorText.toStdString();
    // The status holds the ICMP type in the high byte and the code in the low one: 11 with code 0
    // is 0x0b00.
    EXPECT_EQ(result.status, static_cast<quint32>(IcmpTimeExceeded) << 8);
    EXPECT_TRUE(result.errorText.contains(QStringLiteral("127.0.0.1")));
}

TEST_P(IcmpSilentHost, MessagesAboutOtherEchoesAreIgnored)
{
    ForgedResponder responder(ForgedResponder::Mode::StrayThenReply);
    ASSERT_TRUE(responder.valid());
    IcmpPinger answered = pinger();
    // Repeating on one pinger also covers strays of an earlier echo. They keep the request's id,
    // so the sequence is what has to tell them apart.
    for (int i = 0; i < 3; ++i) {
        const EchoResult result = answered.echo(QStringLiteral("127.0.0.1"), {40, 10000, 64, 0});
        EXPECT_EQ(result.replies, 1) << result.errorText.toStdString();
        EXPECT_EQ(result.errorCode, 0);
        EXPECT_EQ(result.dataSize, 40);
    }
}

TEST_P(IcmpSilentHost, PingThreadReportsTheFailure)
{
    const std::array<IcmpSocketKind, 1> kinds {GetParam()};
    // The kinds are captured by value because the worker keeps the factory and calls it later, on
    // its own thread.
    TPingThread thread([kinds] { return std::make_unique<IcmpPinger>(kinds); });
    QList<int> codes;
    QObject receiver;
    // The receiver lives on the test's thread, so the queued lambda runs there while processUntil
    // serves events, and codes needs no lock.
    QObject::connect(
        &thread, &TPingThread::status, &receiver, [&codes](int code) { codes << code; }, Qt::QueuedConnection);
    thread.PingHostName = QStringLiteral("127.0.0.1");
    thread.PingTimeout = 300;
    ASSERT_TRUE(thread.ping());
    ASSERT_TRUE(test::processUntil([&codes] { return codes.size() == 2; }));
    EXPECT_EQ(codes, (QList<int> {PING_FAILED, PING_FINISHED}));
    EXPECT_EQ(thread.ReplyTotal, 0);
    EXPECT_EQ(thread.ErrCode, ETIMEDOUT);
    EXPECT_EQ(thread.DnsHostIP, QStringLiteral("127.0.0.1"));
}

INSTANTIATE_TEST_SUITE_P(SocketKinds, IcmpSilentHost, testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
    [](const testing::TestParamInfo<IcmpSocketKind>& param) {
        return std::string(param.param == IcmpSocketKind::Datagram ? "datagram" : "raw");
    });

} // namespace
