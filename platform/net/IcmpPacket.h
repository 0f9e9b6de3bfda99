#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace vz {

// ICMPv4 message types this program sends or understands.
enum IcmpType : quint8 {
    IcmpEchoReply = 0,
    IcmpDestinationUnreachable = 3,
    IcmpSourceQuench = 4,
    IcmpEchoRequest = 8,
    IcmpTimeExceeded = 11,
    IcmpParameterProblem = 12,
};

// One received ICMP message, reduced to what matching an echo needs. For an
// error message, `id` and `sequence` are those of the echo request it quotes.
struct IcmpMessage {
    quint8 type = 0;
    quint8 code = 0;
    quint16 id = 0;
    quint16 sequence = 0;
    int dataSize = 0; // bytes after the 8-byte header of the message itself
    bool isError() const;
};

// The one's-complement sum of RFC 1071 over the bytes, as stored in a header.
quint16 internetChecksum(QByteArrayView bytes);

// An echo request with `dataSize` bytes of a repeating letter pattern and its
// checksum filled in. The id and sequence are in network order on the wire.
QByteArray buildEchoRequest(quint16 id, quint16 sequence, int dataSize);

// Parses a received packet. `withIpHeader` is true for raw sockets, which
// deliver the IPv4 header in front. Empty for anything short, malformed or
// with a wrong checksum, and for errors that do not quote an echo request.
std::optional<IcmpMessage> parseIcmpPacket(QByteArrayView packet, bool withIpHeader);

// The system error number Linux itself gives for an ICMP error (as a ping
// socket reports it), so both socket kinds fail alike.
int errnoForIcmpError(quint8 type, quint8 code);

} // namespace vz
