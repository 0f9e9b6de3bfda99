/*
 * Pins the behaviour of the IMD5 object: feeding bytes or text through Update, completing through
 * Final, AsString or AsGUID, and starting over with Init. Known digests fix the absolute values,
 * and digestOf, which hashes in a single call, is the reference for inputs fed in pieces.
 * Completing a digest changes the object's state, so the tests use a fresh object or call Init
 * before each new digest, except where that very effect is tested.
 */
#include "support/MessageDigest5.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <random>
#include <stdexcept>

namespace vz {
namespace {

// Upper case, as AsString prints it; the comparisons are case-sensitive.
const QString EmptyDigest = QStringLiteral("D41D8CD98F00B204E9800998ECF8427E");
const QString AbcDigest = QStringLiteral("900150983CD24FB0D6963F7D28E17F72");

QString digestOf(const QByteArray& bytes)
{
    const std::shared_ptr<IMD5> md5 = CreateMD5();
    md5->Update(bytes, static_cast<quint32>(bytes.size()));
    return md5->AsString();
}

// The same seed gives the same bytes within a build, so a test can hash one message in several
// ways and compare the results.
QByteArray randomBytes(qsizetype size, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QByteArray bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(byte(rng));
    }
    return bytes;
}

// The message as MD5 itself pads it: 80h, zeros up to 56 mod 64, the bit count
// as 8 little-endian bytes.
QByteArray padded(const QByteArray& message)
{
    QByteArray result = message;
    result.append('\x80');
    // A 3-byte message gets 80h and 52 zeros to reach 56, then the 8 count bytes, 64 in all. A
    // 56-byte message is already at 57 after the 80h byte, so it runs on to 120 and ends at 128.
    while (result.size() % 64 != 56) {
        result.append('\0');
    }
    quint64 bits = quint64(message.size()) * 8;
    for (int i = 0; i < 8; ++i) {
        // Lowest byte first: 3 bytes are 24 bits, stored as 18h followed by seven zero bytes.
        result.append(static_cast<char>(bits & 0xFF));
        bits >>= 8;
    }
    return result;
}

// Cuts the 32 digits into 8, 4, 4, 4 and 12 in printed order. No byte is swapped, unlike in a GUID
// structure read from memory on a little-endian machine, where the bytes 90 01 50 98 would print
// as 98500190.
QString regroupedAsGuid(const QString& hex)
{
    return QStringLiteral("{%1-%2-%3-%4-%5}")
        .arg(hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12));
}

struct RfcCase {
    const char* input;
    const char* digest;
};

// The test suite of RFC 1321, appendix A.5.
const RfcCase RfcSuite[] = {
    {"", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
        "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

// Runs each input through both overloads of Update, bytes and text. The inputs are plain ASCII, so
// their UTF-8 form is the same bytes and both must give the same digest.
TEST(MD5, RfcSuiteAsUpperCaseString)
{
    for (const RfcCase& c : RfcSuite) {
        SCOPED_TRACE(c.input);
        const QString expected = QString::fromLatin1(c.digest);

        EXPECT_EQ(digestOf(QByteArray(c.input)), expected);

        const std::shared_ptr<IMD5> fromText = CreateMD5();
        fromText->Update(QString::fromLatin1(c.input));
        EXPECT_EQ(fromText->AsString(), expected);
    }
}

TEST(MD5, FinalReturnsTheSixteenDigestBytes)
{
    const std::shared_ptr<IMD5> md5 = CreateMD5();
    md5->Update(QStringLiteral("abc"));
    // Final hands out the 16 raw bytes, where AsString gives 32 hex digits.
    EXPECT_EQ(md5->Final(), QByteArray::fromHex("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(MD5, UpdateFeedsOnlyTheFirstLenBytes)
{
    const QByteArray bytes("abcdefgh");
    struct Case {
        quint32 len;
        QString digest;
    };
    // Length 0 with a filled array must leave the digest of empty input, and length 3 must take
    // just "abc" out of the eight bytes.
    for (const Case& c : {Case {0, EmptyDigest}, Case {3, AbcDigest}}) {
        const std::shared_ptr<IMD5> md5 = CreateMD5();
        md5->Update(bytes, c.len);
        EXPECT_EQ(md5->AsString(), c.digest) << c.len;
    }
}

TEST(MD5, UpdateRefusesLenBeyondTheArray)
{
    const std::shared_ptr<IMD5> md5 = CreateMD5();
    // The length is one more than the array holds. The exception has to come before any byte is
    // taken in, or the digest of the valid call that follows would no longer be that of "abc".
    EXPECT_THROW(md5->Update(QByteArray("abc"), 4), std::out_of_range);
    // A refused call feeds nothing.
    md5->Update(QByteArray("abc"), 3);
    EXPECT_EQ(md5->AsString(), AbcDigest);
}

TEST(MD5, SplitInputEqualsOneShot)
{
    const QByteArray data = randomBytes(200, 1321);
    const QString oneShot = digestOf(data);
    // Splits at 0 and 200 pass an empty array in one of the calls. At 64 the first call ends on a
    // block boundary with nothing left over; at 65 one byte stays buffered and the second call
    // must add 63 to complete the block.
    for (const int split : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 199, 200}) {
        const std::shared_ptr<IMD5> md5 = CreateMD5();
        const QByteArray first = data.left(split);
        const QByteArray second = data.mid(split);
        md5->Update(first, static_cast<quint32>(first.size()));
        md5->Update(second, static_cast<quint32>(second.size()));
        EXPECT_EQ(md5->AsString(), oneShot) << "split at " << split;
    }
}

TEST(MD5, ChunkedInputEqualsOneShot)
{
    const QByteArray data = randomBytes(1000, 5);
    const QString oneShot = digestOf(data);
    // Chunks of 7 do not divide 64: after nine of them 63 bytes are buffered, so the tenth gives 1
    // byte to the block and carries 6 over. Chunks of 129 hold two whole blocks and one byte more.
    for (const int chunk : {1, 7, 55, 56, 63, 64, 65, 129}) {
        const std::shared_ptr<IMD5> md5 = CreateMD5();
        for (qsizetype pos = 0; pos < data.size(); pos += chunk) {
            const QByteArray piece = data.mid(pos, chunk);
            md5->Update(piece, static_cast<quint32>(piece.size()));
        }
        EXPECT_EQ(md5->AsString(), oneShot) << "chunks of " << chunk;
    }
}

TEST(MD5, TextIsFedAsUtf8)
{
    const std::shared_ptr<IMD5> md5 = CreateMD5();
    md5->Update(QStringLiteral("š"));
    const QString digest = md5->AsString();

    // The letter is U+0161, two bytes in UTF-8 but one in Windows-1250, so the digest shows which
    // encoding was fed.
    EXPECT_EQ(digest, digestOf(QByteArrayLiteral("\xC5\xA1")));
    EXPECT_EQ(digest, QStringLiteral("72D5C9B0B7858474208EE2B3F0AD2FF8"));
    EXPECT_NE(digest, digestOf(QByteArrayLiteral("\x9A"))); // "š" in Windows-1250
}

TEST(MD5, EmptyTextFeedsNothing)
{
    const std::shared_ptr<IMD5> empty = CreateMD5();
    empty->Update(QString());
    empty->Update(QStringLiteral(""));
    EXPECT_EQ(empty->AsString(), EmptyDigest);

    const std::shared_ptr<IMD5> abc = CreateMD5();
    abc->Update(QStringLiteral("ab"));
    // An empty text between two others must neither add a byte nor disturb what is already
    // buffered.
    abc->Update(QString());
    abc->Update(QStringLiteral("c"));
    EXPECT_EQ(abc->AsString(), AbcDigest);
}

TEST(MD5, GuidGroupsTheDigestDigitsInOrder)
{
    for (const RfcCase& c : RfcSuite) {
        SCOPED_TRACE(c.input);
        // Two objects are needed, because the first completion pads the state and a second one on
        // the same object would give another digest.
        const std::shared_ptr<IMD5> forGuid = CreateMD5();
        const std::shared_ptr<IMD5> forString = CreateMD5();
        forGuid->Update(QString::fromLatin1(c.input));
        forString->Update(QString::fromLatin1(c.input));

        const QString guid = forGuid->AsGUID();
        // 32 digits, 4 hyphens and 2 braces.
        EXPECT_EQ(guid.size(), 38);
        EXPECT_EQ(guid, regroupedAsGuid(forString->AsString()));
    }

    const std::shared_ptr<IMD5> abc = CreateMD5();
    abc->Update(QStringLiteral("abc"));
    EXPECT_EQ(abc->AsGUID(), QStringLiteral("{90015098-3CD2-4FB0-D696-3F7D28E17F72}"));
}

TEST(MD5, SecondCompletionContinuesFromThePaddedState)
{
    for (const int size : {0, 3, 55, 56, 64, 100}) {
        SCOPED_TRACE(size);
        const QByteArray message = randomBytes(size, 77);
        const std::shared_ptr<IMD5> md5 = CreateMD5();
        md5->Update(message, static_cast<quint32>(message.size()));

        const QString first = md5->AsString();
        // With the 3-byte message, the first completion has brought the input to 64 bytes. The
        // second pads again from there and counts 512 bits instead of 24, which is what hashing
        // the padded message from scratch does.
        const QString second = md5->AsString();
        EXPECT_EQ(first, digestOf(message));
        EXPECT_NE(second, first);
        // Final does not reset: the padding and bit count it fed stay part of the input.
        EXPECT_EQ(second, digestOf(padded(message)));
    }
}

TEST(MD5, InitStartsANewDigest)
{
    const std::shared_ptr<IMD5> md5 = CreateMD5();
    md5->Update(QStringLiteral("abc"));
    const QString first = md5->AsString();

    // Without this call the next text would be added to the completed, padded state and the digest
    // would differ from the first.
    md5->Init();
    md5->Update(QStringLiteral("abc"));
    EXPECT_EQ(md5->AsString(), first);

    md5->Init();
    md5->Update(QStringLiteral("abd"));
    EXPECT_NE(md5->AsString(), first);

    // Buffered bytes and the count of an unfinished digest are dropped too.
    const QByteArray partial = randomBytes(100, 9);
    // 100 bytes make one processed block and 36 buffered bytes, so the next Init has to reset the
    // chaining values, the buffer and the count together.
    md5->Init();
    md5->Update(partial, static_cast<quint32>(partial.size()));
    md5->Init();
    md5->Update(QStringLiteral("abc"));
    EXPECT_EQ(md5->AsString(), AbcDigest);
}

// The calls are interleaved on purpose: a buffer or count shared between objects would mix
// "message digest" into "abc" and spoil both results.
TEST(MD5, ObjectsDoNotShareState)
{
    const std::shared_ptr<IMD5> one = CreateMD5();
    const std::shared_ptr<IMD5> other = CreateMD5();
    one->Update(QStringLiteral("ab"));
    other->Update(QStringLiteral("message digest"));
    one->Update(QStringLiteral("c"));
    EXPECT_EQ(one->AsString(), AbcDigest);
    EXPECT_EQ(other->AsString(), QStringLiteral("F96B697D7CB7938D525A2F31AAF161D0"));
}

} // namespace
} // namespace vz
