/*
 * Tests the parsing of an HTTP/1.x response head and of the size line before a chunk.
 * HttpResponseHead::parse takes the raw bytes and returns either the parsed fields or nothing,
 * with the reason put into its second argument. Most of the cases concern framing: whether there
 * is a body, how its end is found, and whether the connection can be used again afterwards. Heads
 * that leave this open are refused. httpChunkSize follows the same pattern with an optional
 * number.
 */
#include "platform/http/HttpResponseHead.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(HttpResponseHead, ReadsWhatAGetNeeds)
{
    QString why;
    // The lower-case content-length shows that names match in any case. The blanks around the ETag
    // value are trimmed, but its quotes belong to the value and stay. The range 5-14 covers 10
    // bytes, in line with the length.
    const auto head = HttpResponseHead::parse("HTTP/1.1 206 Partial Content\r\n"
                                              "content-length: 10\r\n"
                                              "ETag:  \"v1\"  \r\n"
                                              "Last-Modified: Thu, 01 Oct 2026 09:00:00 GMT\r\n"
                                              "Content-Range: bytes 5-14/15\r\n"
                                              "Retry-After: 120\r\n"
                                              "Date: Thu, 01 Oct 2026 09:00:01 GMT\r\n"
                                              "Location: /elsewhere\r\n",
        why);
    ASSERT_TRUE(head.has_value()) << why.toStdString();
    EXPECT_EQ(head->status, 206);
    EXPECT_EQ(head->reason, QStringLiteral("Partial Content"));
    EXPECT_EQ(head->contentLength, 10);
    EXPECT_FALSE(head->chunked);
    EXPECT_TRUE(head->keepAlive);
    EXPECT_EQ(head->etag, QStringLiteral("\"v1\""));
    EXPECT_EQ(head->lastModified, QStringLiteral("Thu, 01 Oct 2026 09:00:00 GMT"));
    EXPECT_EQ(head->contentRange, QStringLiteral("bytes 5-14/15"));
    EXPECT_EQ(head->retryAfter, QStringLiteral("120"));
    EXPECT_EQ(head->date, QStringLiteral("Thu, 01 Oct 2026 09:00:01 GMT"));
    EXPECT_EQ(head->location, QStringLiteral("/elsewhere"));
}

// How the body ends decides whether the connection can carry the next request.
TEST(HttpResponseHead, FramingAndTheConnection)
{
    // A length of -1 means that none applies. If a body then is not chunked either, only the close
    // of the connection can end it, so keepAlive has to be false. 304 and 204 have no body, so
    // they keep the connection although no length is given.
    const struct {
        const char* name;
        QByteArray head;
        qint64 length;
        bool chunked;
        bool keepAlive;
        bool hasBody;
    } cases[] = {
        {"1.1 with a length", "HTTP/1.1 200 OK\r\nContent-Length: 3", 3, false, true, true},
        {"1.1 chunked; a length beside it is ignored",
            "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: gzip, chunked", -1, true, true, true},
        {"1.1 to the close", "HTTP/1.1 200 OK", -1, false, false, true},
        {"1.1 asks to close", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: Close", 3, false, false, true},
        {"1.0 closes by default", "HTTP/1.0 200 OK\r\nContent-Length: 3", 3, false, false, true},
        {"1.0 keep-alive", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nConnection: keep-alive", 3, false, true, true},
        {"unknown coding runs to the close", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip", -1, false, false, true},
        {"no reason phrase", "HTTP/1.1 304", -1, false, true, false},
        {"204 has no body", "HTTP/1.1 204 No Content", -1, false, true, false},
        {"bare line ends", "HTTP/1.1 200 OK\nContent-Length: 7\n", 7, false, true, true},
        {"repeated equal length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nContent-Length: 4", 4, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const auto head = HttpResponseHead::parse(c.head, why);
        // Has to stop the test on failure, because head is dereferenced below.
        ASSERT_TRUE(head.has_value()) << why.toStdString();
        EXPECT_EQ(head->contentLength, c.length);
        EXPECT_EQ(head->chunked, c.chunked);
        EXPECT_EQ(head->keepAlive, c.keepAlive);
        EXPECT_EQ(head->hasBody(), c.hasBody);
    }
}

// Heads whose body end could be read two ways, or that are no HTTP at all.
TEST(HttpResponseHead, RefusesWhatIsAmbiguousOrForeign)
{
    // Two different lengths are refused, while two equal ones are accepted above. The twenty nines
    // exceed the largest qint64, which has 19 digits, and must not wrap into some other length. A
    // status needs three digits and cannot begin with 0.
    for (const QByteArray& text : {QByteArray(), QByteArray("SSH-2.0-OpenSSH_9.2"), QByteArray("HTTP/2 200"),
             QByteArray("HTTP/1.1 2000 OK"), QByteArray("HTTP/1.1 20x OK"), QByteArray("HTTP/1.1 099 Low"),
             QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4"),
             QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1"), QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1e3"),
             QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999"),
             QByteArray("HTTP/1.1 200 OK\r\nContent-Length:")}) {
        SCOPED_TRACE(text.toStdString());
        QString why;
        EXPECT_FALSE(HttpResponseHead::parse(text, why).has_value());
        // A refusal must come with a reason.
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(HttpResponseHead, HeaderValuesAreBounded)
{
    QString why;
    // An overlong value is cut to 1024 characters; the head as a whole is still accepted.
    const auto head = HttpResponseHead::parse("HTTP/1.1 200 OK\r\nETag: " + QByteArray(100000, 'e'), why);
    ASSERT_TRUE(head.has_value());
    EXPECT_EQ(head->etag.size(), 1024);
}

TEST(HttpChunkSize, ReadsHexWithExtensions)
{
    // 0 is a valid size, the one that ends a chunked body, so a bad line has to give nullopt and
    // not 0. The digits are hexadecimal without a prefix: 10 is 16, and 1a2B is 6699. The last
    // line would be 2^48, which fits into a qint64 but is refused as too large.
    const struct {
        QByteArray line;
        std::optional<qint64> size;
    } cases[] = {
        {"0", 0},
        {"1a2B", 0x1a2b},
        {"10;name=value", 16},
        {"ff ", 255},
        {"", std::nullopt},
        {"g", std::nullopt},
        {"-1", std::nullopt},
        {"0x10", std::nullopt},
        {"1000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(httpChunkSize(c.line), c.size);
    }
}

} // namespace
} // namespace vz
