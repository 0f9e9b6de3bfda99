/*
 * Parses the input as an ICMP packet with and without an IPv4 header and checks that both readings
 * agree. It then uses the first bytes to build an echo request, which must parse back to the same
 * fields.
 */
#include "FuzzSupport.h"

#include "platform/net/IcmpPacket.h"

// Every input as a raw socket's packet (IPv4 header first) and as a ping
// socket's message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    const QByteArrayView packet = vz::fuzz::view(data, size);
    for (const bool withIpHeader : {true, false}) {
        const std::optional<vz::IcmpMessage> message = vz::parseIcmpPacket(packet, withIpHeader);
        if (message) {
            // The 8 bytes are the ICMP header in front of the data.
            check(message->dataSize >= 0 && message->dataSize + 8 <= qsizetype(size), "the data is inside the packet");
            (void)vz::errnoForIcmpError(message->type, message->code);
        }
        // The low four bits of the first byte give the IP header's length in 32-bit words: 0x45
        // means 5 * 4 = 20 bytes to skip.
        if (message && withIpHeader) {
            // What the raw socket reads is what a ping socket reads after the header.
            const auto plain = vz::parseIcmpPacket(packet.sliced((data[0] & 0x0f) * 4), false);
            check(plain && plain->type == message->type && plain->code == message->code && plain->id == message->id
                    && plain->sequence == message->sequence && plain->dataSize == message->dataSize,
                "a packet reads alike from both kinds of socket");
        }
    }
    if (size >= 5) {
        const quint16 id = quint16(data[0] << 8 | data[1]);
        const quint16 sequence = quint16(data[2] << 8 | data[3]);
        // One byte, so the requests built here carry 0 to 255 bytes of data.
        const int dataSize = data[4];
        const auto echo = vz::parseIcmpPacket(vz::buildEchoRequest(id, sequence, dataSize), false);
        check(echo && echo->type == vz::IcmpEchoRequest && echo->id == id && echo->sequence == sequence
                && echo->dataSize == dataSize,
            "an echo request reads back as sent");
    }
    return 0;
}
