#pragma once

#include "platform/Error.h"

#include "platform/UniqueFd.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <span>

namespace vz {

// IP option flag of an echo: do not fragment (the value Windows uses).
constexpr int EchoFlagDontFragment = 0x02;

// The request of one echo; the defaults are those of the echo component.
struct EchoOptions {
    int dataSize = 56; // bytes of echo data, 0 to 65507
    int timeoutMs = 4000; // how long to wait for the reply
    int ttl = 64; // 1 to 255
    int flags = 0; // EchoFlagDontFragment or 0
};

// The outcome of one echo. `replies` is 0 when nothing came back in time or
// the name does not resolve; the reply fields are then empty.
struct EchoResult {
    int replies = 0;
    QString resolvedAddress; // the address the host resolved to, dotted
    QString replyAddress; // the replying address, dotted
    quint32 status = 0; // 0 for an echo reply, else ICMP type << 8 | code of the error that ended the wait
    int rttMs = 0;
    int dataSize = 0; // data bytes of the reply
    int errorCode = 0; // 0 after a reply; an errno value, or a getaddrinfo EAI_* code when the name fails
    QString errorText;
};

// The echo service cannot be set up: no ICMP socket can be opened.
class IcmpSetupError : public Error {
public:
    IcmpSetupError(const QString& message, int errorCode);
    int errorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

// One ICMP echo at a time.
class Pinger {
public:
    virtual ~Pinger() = default;
    virtual EchoResult echo(const QString& host, const EchoOptions& options) = 0;
    // Reverse look-up of a dotted address; empty when no name is found.
    virtual QString lookupHostName(const QString& dottedAddress) = 0;
};

// Makes the echo component of one attempt; throws IcmpSetupError when the
// service cannot be set up. Called on the thread that pings.
using PingerFactory = std::function<std::unique_ptr<Pinger>()>;

enum class IcmpSocketKind {
    Datagram, // unprivileged ping socket; needs the group in net.ipv4.ping_group_range
    Raw, // needs CAP_NET_RAW
};

// ICMP echo over IPv4 through a ping socket, or a raw socket where ping
// sockets are not allowed. Names are resolved by the system resolver.
class IcmpPinger final : public Pinger {
public:
    static constexpr std::array<IcmpSocketKind, 2> DefaultKinds {IcmpSocketKind::Datagram, IcmpSocketKind::Raw};

    // Opens the first kind of socket the system allows, in the order given;
    // throws IcmpSetupError when none can be opened.
    explicit IcmpPinger(std::span<const IcmpSocketKind> kinds = DefaultKinds);

    // Sends one echo request and waits at most the time-out for its reply.
    EchoResult echo(const QString& host, const EchoOptions& options) override;
    QString lookupHostName(const QString& dottedAddress) override;
    static QString reverseLookup(const QString& dottedAddress);

    IcmpSocketKind socketKind() const { return m_kind; }

    // A ready factory for the monitor.
    static PingerFactory factory();

private:
    UniqueFd m_socket;
    IcmpSocketKind m_kind = IcmpSocketKind::Datagram;
    quint16 m_id = 0;
    quint16 m_sequence = 0;
};

} // namespace vz
