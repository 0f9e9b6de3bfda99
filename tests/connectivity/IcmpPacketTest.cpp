/*
 * Checks the checksum, the echo request builder, the parser and the errno mapping as plain
 * functions over bytes, so no socket or privilege is needed. What the builder makes goes back
 * through the checksum and the parser, so a disagreement between them on byte order or field
 * offsets shows here. Received packets come from a text table that lists the expected fields
 * beside each one.
 */
#include "platform/net/IcmpPacket.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vz;

namespace {

TEST(internetChecksum, MatchesTheWorkedExampleOfRfc1071)
{
    // The sum of 0001 f203 f4f5 f6f7 is ddf2 after the carries; the checksum is its complement.
    const QByteArray bytes = QByteArray::fromHex("0001f203f4f5f6f7");
    EXPECT_EQ(internetChecksum(bytes), 0x220d);
    // An odd byte counts as the high half of a last word: ddf2 + ab00 folds to 88f3.
    EXPECT_EQ(internetChecksum(QByteArray::fromHex("0001f203f4f5f6f7ab")), 0x770c);
    // With no words the sum is 0, and its complement is ffff.
    EXPECT_EQ(internetChecksum(QByteArray()), 0xffff);
}

TEST(buildEchoRequest, CarriesTypeIdSequenceDataAndAValidSum)
{
    struct Case {
        quint16 id;
        quint16 sequence;
        int dataSize;
    };
    // The sizes cover a bare header, an odd length and 65507, the largest that fits an IPv4
    // packet: 65535 less 20 bytes of IP header and 8 of ICMP header.
    for (const Case& c : {Case {0x1234, 1, 56}, Case {0, 0xffff, 0}, Case {0xfffe, 300, 1}, Case {7, 2, 65507}}) {
        SCOPED_TRACE(c.dataSize);
        const QByteArray packet = buildEchoRequest(c.id, c.sequence, c.dataSize);
        ASSERT_EQ(packet.size(), 8 + c.dataSize);
        EXPECT_EQ(static_cast<quint8>(packet[0]), IcmpEchoRequest);
        EXPECT_EQ(static_cast<quint8>(packet[1]), 0);
        EXPECT_EQ(internetChecksum(packet), 0) << "a valid sum makes the whole message sum to zero";
        const auto parsed = parseIcmpPacket(packet, false);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->id, c.id);
        EXPECT_EQ(parsed->sequence, c.sequence);
        EXPECT_EQ(parsed->dataSize, c.dataSize);
    }
    // A negative size counts as 0, which leaves just the 8-byte header.
    EXPECT_EQ(buildEchoRequest(1, 1, -5).size(), 8);
    EXPECT_EQ(buildEchoRequest(1, 1, 4).mid(8), QByteArray("abcd"));
}

// The received packets, well-formed and broken, are in tests/data/connectivity.
TEST(parseIcmpPacket, ReadsEveryPacketOfTheTable)
{
    const QByteArray table = test::readAll(test::testDataPath(QStringLiteral("connectivity/icmp-packets.txt")));
    int cases = 0;
    for (const QByteArray& line : table.split('\n')) {
        // A comment needs its # in the first column; an indented one is read as data.
        if (line.trimmed().isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> fields = line.split('|');
        ASSERT_EQ(fields.size(), 4) << line.constData();
        const QByteArray name = fields[0].trimmed();
        SCOPED_TRACE(name.constData());
        const bool withIpHeader = fields[1].trimmed() == "1";
        // fromHex skips characters that are not hex digits, so spaces inside a packet do no harm.
        const QByteArray packet = QByteArray::fromHex(fields[2].trimmed());
        const QByteArray expected = fields[3].trimmed();
        const auto parsed = parseIcmpPacket(packet, withIpHeader);
        ++cases;
        if (expected == "none") {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        // The values must be parted by single spaces: a double one yields an empty sixth field and
        // fails the size check.
        const QList<QByteArray> values = expected.split(' ');
        ASSERT_EQ(values.size(), 5);
        EXPECT_EQ(parsed->type, values[0].toInt());
        EXPECT_EQ(parsed->code, values[1].toInt());
        EXPECT_EQ(parsed->id, values[2].toInt());
        EXPECT_EQ(parsed->sequence, values[3].toInt());
        EXPECT_EQ(parsed->dataSize, values[4].toInt());
        EXPECT_EQ(parsed->isError(), parsed->type == 3 || parsed->type == 11);
    }
    // Without a minimum, an empty or truncated table would pass with nothing checked.
    EXPECT_GE(cases, 20);
}

TEST(errnoForIcmpError, FollowsTheKernelTable)
{
    struct Case {
        quint8 type;
        quint8 code;
        int error;
    };
    const Case cases[] = {
        {IcmpDestinationUnreachable, 0, ENETUNREACH},
        {IcmpDestinationUnreachable, 1, EHOSTUNREACH},
        {IcmpDestinationUnreachable, 2, ENOPROTOOPT},
        {IcmpDestinationUnreachable, 3, ECONNREFUSED},
        {IcmpDestinationUnreachable, 4, EMSGSIZE},
        {IcmpDestinationUnreachable, 7, EHOSTDOWN},
        {IcmpDestinationUnreachable, 8, ENONET},
        {IcmpDestinationUnreachable, 13, EHOSTUNREACH},
        {IcmpDestinationUnreachable, 99, EHOSTUNREACH},
        {IcmpTimeExceeded, 0, EHOSTUNREACH},
        {IcmpParameterProblem, 0, EPROTO},
    };
    for (const Case& c : cases) {
        // The casts make the numbers readable, since a quint8 streams as a character.
        EXPECT_EQ(errnoForIcmpError(c.type, c.code), c.error) << int(c.type) << "/" << int(c.code);
    }
}

} // namespace
