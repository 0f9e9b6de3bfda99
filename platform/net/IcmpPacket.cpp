#include "platform/net/IcmpPacket.h"

#include <cerrno>
#include <iterator>

namespace vz {

namespace {

constexpr int IcmpHeaderSize = 8;
constexpr int MinIpHeaderSize = 20;
constexpr int IpProtocolOffset = 9;
constexpr quint8 IpProtocolIcmp = 1;

quint16 readBigEndian16(QByteArrayView bytes, qsizetype at)
{
    // The casts to quint8 keep a byte such as 0xC0 from being sign-extended where char is signed.
    // The caller makes sure that at + 1 is in range.
    return static_cast<quint16>((static_cast<quint8>(bytes[at]) << 8) | static_cast<quint8>(bytes[at + 1]));
}

// Skips an IPv4 header; empty when it is not one.
std::optional<QByteArrayView> afterIpHeader(QByteArrayView packet)
{
    if (packet.size() < MinIpHeaderSize || (static_cast<quint8>(packet[0]) >> 4) != 4) {
        return std::nullopt;
    }
    // The low four bits count 32-bit words: 0x45 means version 4 and 5 * 4 = 20 bytes, 0x4f a
    // header of 60 bytes with options.
    const qsizetype headerSize = static_cast<qsizetype>(static_cast<quint8>(packet[0]) & 0x0f) * 4;
    if (headerSize < MinIpHeaderSize || headerSize > packet.size()) {
        return std::nullopt;
    }
    return packet.sliced(headerSize);
}

} // namespace

bool IcmpMessage::isError() const
{
    return type == IcmpDestinationUnreachable || type == IcmpSourceQuench || type == IcmpTimeExceeded
        || type == IcmpParameterProblem;
}

quint16 internetChecksum(QByteArrayView bytes)
{
    quint32 sum = 0;
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        sum += readBigEndian16(bytes, i);
    }
    if (i < bytes.size()) {
        sum += static_cast<quint32>(static_cast<quint8>(bytes[i])) << 8;
    }
    while (sum >> 16) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<quint16>(~sum);
}

QByteArray buildEchoRequest(quint16 id, quint16 sequence, int dataSize)
{
    QByteArray packet(IcmpHeaderSize + qMax(dataSize, 0), '\0');
    packet[0] = static_cast<char>(IcmpEchoRequest);
    packet[4] = static_cast<char>(id >> 8);
    packet[5] = static_cast<char>(id & 0xff);
    packet[6] = static_cast<char>(sequence >> 8);
    packet[7] = static_cast<char>(sequence & 0xff);
    for (qsizetype i = IcmpHeaderSize; i < packet.size(); ++i) {
        packet[i] = static_cast<char>('a' + (i - IcmpHeaderSize) % 23);
    }
    const quint16 checksum = internetChecksum(packet);
    packet[2] = static_cast<char>(checksum >> 8);
    packet[3] = static_cast<char>(checksum & 0xff);
    return packet;
}

std::optional<IcmpMessage> parseIcmpPacket(QByteArrayView packet, bool withIpHeader)
{
    QByteArrayView icmp = packet;
    if (withIpHeader) {
        const auto rest = afterIpHeader(packet);
        if (!rest) {
            return std::nullopt;
        }
        icmp = *rest;
    }
    // A ping socket has checked the sum already; a raw socket hands over
    // whatever arrived.
    if (icmp.size() < IcmpHeaderSize || (withIpHeader && internetChecksum(icmp) != 0)) {
        return std::nullopt;
    }
    IcmpMessage message;
    message.type = static_cast<quint8>(icmp[0]);
    message.code = static_cast<quint8>(icmp[1]);
    message.dataSize = static_cast<int>(icmp.size() - IcmpHeaderSize);
    if (!message.isError()) {
        message.id = readBigEndian16(icmp, 4);
        message.sequence = readBigEndian16(icmp, 6);
        return message;
    }
    // An error quotes the IP header and the first 8 bytes of the datagram
    // that caused it; only errors about an echo request are of use here.
    const QByteArrayView original = icmp.sliced(IcmpHeaderSize);
    const auto quoted = afterIpHeader(original);
    if (!quoted || static_cast<quint8>(original[IpProtocolOffset]) != IpProtocolIcmp || quoted->size() < IcmpHeaderSize
        || static_cast<quint8>((*quoted)[0]) != IcmpEchoRequest) {
        return std::nullopt;
    }
    message.id = readBigEndian16(*quoted, 4);
    message.sequence = readBigEndian16(*quoted, 6);
    return message;
}

int errnoForIcmpError(quint8 type, quint8 code)
{
    // The kernel's own table for "destination unreachable", by code.
    static constexpr int unreachable[]
        = {ENETUNREACH, EHOSTUNREACH, ENOPROTOOPT, ECONNREFUSED, EMSGSIZE, EOPNOTSUPP, ENETUNREACH, EHOSTDOWN, ENONET,
            ENETUNREACH, EHOSTUNREACH, ENETUNREACH, EHOSTUNREACH, EHOSTUNREACH, EHOSTUNREACH, EHOSTUNREACH};
    if (type == IcmpDestinationUnreachable) {
        return code < std::size(unreachable) ? unreachable[code] : EHOSTUNREACH;
    }
    if (type == IcmpParameterProblem) {
        return EPROTO;
    }
    return EHOSTUNREACH;
}

} // namespace vz
