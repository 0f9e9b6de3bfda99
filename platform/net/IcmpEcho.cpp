/*
 * Sends one ICMP echo over IPv4 and waits for its reply, an ICMP error or the deadline. The
 * constructor opens a datagram or raw socket and keeps it; echo resolves the host, sets the socket
 * options, sends a request with a fresh sequence number and then polls. Replies arrive as ordinary
 * data on both kinds, while ICMP errors come through the error queue on a datagram socket and as
 * ordinary messages on a raw one. A failed echo is reported in the result, a failed set-up by an
 * exception. Socket and sequence number are shared between calls, so echoes must not overlap.
 */
#include "platform/net/IcmpEcho.h"

#include "platform/SystemErrorText.h"
#include "platform/net/IcmpPacket.h"

#include <QRandomGenerator>
#include <QStringList>

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

namespace vz {

namespace {

using SteadyClock = std::chrono::steady_clock;

// 65535 bytes less 20 for the plain IP header and 8 for the ICMP header.
constexpr int MaxEchoData = 65507; // IPv4 datagram less the IP and ICMP headers
// More than the largest IPv4 datagram, so a raw packet with its IP header is not cut off.
constexpr int ReceiveBufferSize = 65536 + 512;

QString dotted(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

// A dotted address that does not parse must fail here, not go to the name
// server as if it were a name; the short forms ("127.1") stay valid.
bool looksNumeric(const QByteArray& host)
{
    return std::all_of(host.begin(), host.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

struct Resolved {
    std::optional<sockaddr_in> address;
    int errorCode = 0;
    QString errorText;
};

// Sets either the address or the error fields. Only IPv4 is asked for, and of several addresses
// the first is taken.
Resolved resolve(const QString& host)
{
    Resolved resolved;
    const QByteArray name = host.toUtf8();
    if (name.isEmpty()) {
        resolved.errorCode = EAI_NONAME;
        resolved.errorText = QStringLiteral("no host name given");
        return resolved;
    }
    if (looksNumeric(name)) {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        if (::inet_aton(name.constData(), &address.sin_addr) == 0) {
            resolved.errorCode = EAI_NONAME;
            resolved.errorText = QStringLiteral("%1: not an IPv4 address").arg(host);
            return resolved;
        }
        resolved.address = address;
        return resolved;
    }
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address instead of one per socket type
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (rc != 0 || list == nullptr) {
        resolved.errorCode = rc != 0 ? rc : EAI_NONAME;
        resolved.errorText
            = QStringLiteral("%1: %2").arg(host, QString::fromLocal8Bit(::gai_strerror(resolved.errorCode)));
        return resolved;
    }
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
    sockaddr_in address {};
    // Copied out because the list is freed on return; the AF_INET hint makes a sockaddr_in of this
    // size certain.
    std::memcpy(&address, list->ai_addr, sizeof address);
    resolved.address = address;
    return resolved;
}

// Keeps what the result already holds, so a time-out still tells which address was tried.
EchoResult failed(EchoResult result, int errorCode, QString errorText)
{
    result.replies = 0;
    result.errorCode = errorCode;
    result.errorText = std::move(errorText);
    return result;
}

// The errno of the call that just failed, read before anything else can change it.
EchoResult failedWithErrno(EchoResult result)
{
    const int error = errno;
    return failed(std::move(result), error, systemErrorText(error));
}

int remainingMs(SteadyClock::time_point deadline)
{
    // Rounded up, so that 0.4 ms left waits 1 ms instead of giving up early. Past the deadline the
    // count is negative, which poll would take as "wait for ever"; the clamp makes it 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max()));
}

int elapsedMs(SteadyClock::time_point since)
{
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - since).count());
}

UniqueFd openSocket(IcmpSocketKind kind)
{
    const int type = kind == IcmpSocketKind::Datagram ? SOCK_DGRAM : SOCK_RAW;
    return UniqueFd(::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP));
}

QString kindName(IcmpSocketKind kind)
{
    return kind == IcmpSocketKind::Datagram ? QStringLiteral("ICMP datagram soket")
                                            : QStringLiteral("sirovi ICMP soket");
}

} // namespace

IcmpSetupError::IcmpSetupError(const QString& message, int errorCode)
    : Error(message)
    , m_errorCode(errorCode)
{
}

IcmpPinger::IcmpPinger(std::span<const IcmpSocketKind> kinds)
{
    QStringList failures;
    // Remains the reported code when the list of kinds is empty and no call has set errno.
    int lastError = ENOTSUP;
    for (const IcmpSocketKind kind : kinds) {
        UniqueFd socket = openSocket(kind);
        if (!socket.valid()) {
            // Saved before the text is built, which could change errno. The exception carries the
            // code of the last kind tried, its message the reasons of all of them.
            lastError = errno;
            failures << QStringLiteral("%1: %2").arg(kindName(kind), systemErrorText(lastError));
            continue;
        }
        m_socket = std::move(socket);
        m_kind = kind;
        break;
    }
    if (!m_socket.valid()) {
        throw IcmpSetupError(QStringLiteral("ICMP soket za ping ne može da se otvori (%1)")
                                 .arg(failures.isEmpty() ? QStringLiteral("nijedna vrsta soketa nije dozvoljena")
                                                         : failures.join(QStringLiteral("; "))),
            lastError);
    }
    if (m_kind == IcmpSocketKind::Datagram) {
        // ICMP errors about our echoes then arrive on the error queue.
        const int on = 1;
        ::setsockopt(m_socket.get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else {
        // Every raw ICMP socket sees every ICMP message; the id tells ours.
        m_id = static_cast<quint16>(QRandomGenerator::global()->bounded(1, 0x10000));
    }
}

PingerFactory IcmpPinger::factory()
{
    // The socket is opened when the returned function is called, so IcmpSetupError comes from that
    // call and not from factory().
    return [] { return std::make_unique<IcmpPinger>(); };
}

EchoResult IcmpPinger::echo(const QString& host, const EchoOptions& options)
{
    EchoResult result;
    // The name look-up runs before the clock starts: its time counts neither towards the time-out
    // nor towards rttMs, and a slow resolver can hold the caller longer than timeoutMs.
    const Resolved resolved = resolve(host);
    if (!resolved.address) {
        return failed(result, resolved.errorCode, resolved.errorText);
    }
    const sockaddr_in target = *resolved.address;
    result.resolvedAddress = dotted(target.sin_addr);

    const int fd = m_socket.get();
    // The kernel rejects a TTL outside this range, so 0 is sent as 1 and 300 as 255.
    const int ttl = std::clamp(options.ttl, 1, 255);
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        return failedWithErrno(result);
    }
    // Not every stack offers path MTU control; the echo works without it.
    const int pmtu = (options.flags & EchoFlagDontFragment) != 0 ? IP_PMTUDISC_DO : IP_PMTUDISC_DONT;
    ::setsockopt(fd, IPPROTO_IP, IP_MTU_DISCOVER, &pmtu, sizeof pmtu);

    // A new number for each echo keeps a late reply out: if echo 1 timed out and its answer
    // arrives during echo 2, sequence 1 does not match 2 and is skipped. After 65535 the count
    // goes on at 0.
    const quint16 sequence = ++m_sequence;
    const QByteArray request = buildEchoRequest(m_id, sequence, std::clamp(options.dataSize, 0, MaxEchoData));
    const auto sentAt = SteadyClock::now();
    // A time-out of 0 or less puts the deadline at the moment of sending; the first poll then
    // returns at once, but still takes a reply that is already there.
    const auto deadline = sentAt + std::chrono::milliseconds(std::max(options.timeoutMs, 0));
    if (::sendto(fd, request.constData(), static_cast<size_t>(request.size()), 0,
            reinterpret_cast<const sockaddr*>(&target), sizeof target)
        < 0) {
        return failedWithErrno(result);
    }

    const bool raw = m_kind == IcmpSocketKind::Raw;
    // A ping socket rewrites the id with its own port and delivers only
    // replies to it, so only the sequence is ours to check there.
    const auto isOurs
        = [&](const IcmpMessage& message) { return message.sequence == sequence && (!raw || message.id == m_id); };
    const auto icmpError = [&](quint8 type, quint8 code, const in_addr& from) {
        // Type 3 with code 1 becomes 0x0301, which is 769.
        result.status = static_cast<quint32>(type) << 8 | code;
        const int error = errnoForIcmpError(type, code);
        return failed(result, error,
            QStringLiteral("%1 (ICMP type %2, code %3, from %4)")
                .arg(systemErrorText(error))
                .arg(type)
                .arg(code)
                .arg(dotted(from)));
    };

    QByteArray buffer(ReceiveBufferSize, Qt::Uninitialized);
    for (;;) {
        pollfd waitFor {fd, POLLIN, 0};
        // Worked out anew on each pass, so foreign messages and interrupted waits do not stretch
        // the time-out.
        const int ready = ::poll(&waitFor, 1, remainingMs(deadline));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failedWithErrno(result);
        }
        if (ready == 0) {
            return failed(
                result, ETIMEDOUT, QStringLiteral("no echo reply within %1 ms").arg(std::max(options.timeoutMs, 0)));
        }
        // poll reports POLLERR without being asked for it. The queue is emptied before the
        // ordinary data is read, as it may hold reports on earlier echoes.
        if ((waitFor.revents & POLLERR) != 0) {
            for (;;) {
                char quoted[64];
                iovec part {quoted, sizeof quoted};
                alignas(cmsghdr) char control[512];
                sockaddr_in from {};
                msghdr message {};
                message.msg_name = &from;
                message.msg_namelen = sizeof from;
                message.msg_iov = &part;
                message.msg_iovlen = 1;
                message.msg_control = control;
                message.msg_controllen = sizeof control;
                const ssize_t size = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
                if (size < 0) {
                    break;
                }
                // The data of an error queue entry is the packet that caused the error, here our
                // own request without an IP header; its sequence tells which echo failed.
                const auto parsed = parseIcmpPacket(QByteArrayView(quoted, size), false);
                for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                    if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) {
                        continue;
                    }
                    sock_extended_err error {};
                    std::memcpy(&error, CMSG_DATA(c), sizeof error);
                    // Errors raised by the local stack have another origin and carry no ICMP type
                    // and code to report.
                    if (error.ee_origin != SO_EE_ORIGIN_ICMP || !parsed || !isOurs(*parsed)) {
                        continue;
                    }
                    sockaddr_in offender {};
                    // The offender's address lies directly behind the error structure in the
                    // control data, so the macro needs the original there; applied to the local
                    // copy it would point at unrelated memory.
                    std::memcpy(
                        &offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))), sizeof offender);
                    return icmpError(error.ee_type, error.ee_code, offender.sin_addr);
                }
            }
            // Clears a pending socket error, so that poll does not report it again.
            int pending = 0;
            socklen_t length = sizeof pending;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length);
        }
        // One wake-up can stand for several packets, so all that are queued are read. When none is
        // left recvfrom fails and the outer loop polls again.
        for (;;) {
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            const ssize_t size = ::recvfrom(fd, buffer.data(), static_cast<size_t>(buffer.size()), MSG_DONTWAIT,
                reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (size < 0) {
                break;
            }
            // A raw IPv4 socket delivers the IP header in front of the ICMP message, a datagram
            // socket does not; the flag tells the parser which it gets.
            const auto message = parseIcmpPacket(QByteArrayView(buffer.constData(), size), raw);
            if (!message || !isOurs(*message)) {
                continue;
            }
            if (message->type == IcmpEchoReply && from.sin_addr.s_addr == target.sin_addr.s_addr) {
                result.replies = 1;
                result.replyAddress = dotted(from.sin_addr);
                result.status = 0;
                result.rttMs = elapsedMs(sentAt);
                result.dataSize = message->dataSize;
                return result;
            }
            // The sender is not compared with the target here, because an error may come from a
            // router on the way.
            if (message->isError() && raw) {
                return icmpError(message->type, message->code, from.sin_addr);
            }
        }
    }
}

QString IcmpPinger::lookupHostName(const QString& dottedAddress)
{
    return reverseLookup(dottedAddress);
}

// Static, so a name can be looked up without opening an ICMP socket.
QString IcmpPinger::reverseLookup(const QString& dottedAddress)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    // Stricter than the parsing in resolve: all four parts are needed, so "127.1" gives an empty
    // name.
    if (::inet_pton(AF_INET, dottedAddress.toLatin1().constData(), &address.sin_addr) != 1) {
        return {};
    }
    char name[NI_MAXHOST] = {};
    // NI_NAMEREQD makes the call fail when there is no name; without it the address itself would
    // come back as text and pass for one.
    if (::getnameinfo(
            reinterpret_cast<const sockaddr*>(&address), sizeof address, name, sizeof name, nullptr, 0, NI_NAMEREQD)
        != 0) {
        return {};
    }
    return QString::fromUtf8(name);
}

} // namespace vz
