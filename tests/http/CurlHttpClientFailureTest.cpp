/*
 * Checks that the HTTP client raises an error whenever a transfer does not end properly, and what
 * that error says. The server drops the connection, stalls or trickles; other cases have no
 * server, a bad URL, an unusable validator or a device that takes no data. Two things are compared
 * throughout: the error's status, which is 0 when no answer came, and the bytes that reached the
 * target before the failure. The messages end with the URL or start with a known reason, so the
 * tests match just that part.
 */
#include "common/QStringPrinter.h"
#include "common/http/TestHttpServer.h"
#include "common/http/TestedHttpClient.h"
#include "http/HttpTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QIODevice>

#include <memory>

namespace vz {
namespace {

using test::TestHttpServer;

// dropAfter is the number of body bytes the server sends before it closes the connection, and so
// also the number the client must have kept.
struct DropCase {
    const char* name;
    qsizetype size;
    bool withContentLength;
    qint64 dropAfter;
};

class CurlDroppedConnection : public ::testing::TestWithParam<DropCase> { };

TEST_P(CurlDroppedConnection, RaisesAndKeepsWhatArrived)
{
    const DropCase& c = GetParam();
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(c.size);
    // Without a length the body goes out in chunks, so the client has to notice the break in a
    // different way.
    reply.withContentLength = c.withContentLength;
    reply.dropAfterBytes = c.dropAfter;
    server.setReply(QStringLiteral("/module.exe"), reply);
    const QString url = server.url(QStringLiteral("/module.exe"));

    test::TestedHttpClient client;
    QByteArray received;
    const auto error = test::fetchError(client, url, received);

    ASSERT_TRUE(error.has_value()) << "a broken transfer passed as complete";
    // The status line came before the break, so the error carries 200 although the transfer
    // failed.
    EXPECT_EQ(error->status(), 200);
    EXPECT_TRUE(error->message().endsWith(QStringLiteral(": ") + url)) << error->message().toStdString();
    // The part that arrived is kept and not thrown away: 4000 bytes, none, or all 10000, depending
    // on the case.
    EXPECT_EQ(received, reply.body.left(c.dropAfter));
}

// In the last two cases all 10000 bytes arrive and the call must still raise. A chunked body is
// complete only with its closing empty chunk, however much data came before.
INSTANTIATE_TEST_SUITE_P(Replies, CurlDroppedConnection,
    ::testing::Values(DropCase {"WithLength", 10000, true, 4000}, DropCase {"Chunked", 10000, false, 4000},
        DropCase {"AfterTheHeaders", 10000, true, 0}, DropCase {"ChunkedAfterTheHeaders", 10000, false, 0},
        DropCase {"LengthClaimsMore", 10000, true, 10000}, DropCase {"ChunkedWithoutLastChunk", 10000, false, 10000}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// delayMs is silence before the answer, stallMs silence in the middle of the body. The other two
// fields say what the client has by the time it gives up.
struct StallCase {
    const char* name;
    int delayMs;
    int stallMs;
    qsizetype expectedBytes;
    int expectedStatus;
};

class CurlStalledServer : public ::testing::TestWithParam<StallCase> { };

// The server would stay silent for a minute; the low-speed limit gives up
// after about a second. (curl averages the speed over the last five seconds,
// so the limit is set well above what the first half brings.) The server's
// stop ends its wait at the test's end.
TEST_P(CurlStalledServer, IsGivenUp)
{
    const StallCase& c = GetParam();
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(200);
    reply.delayMs = c.delayMs;
    reply.stallMs = c.stallMs;
    server.setReply(QStringLiteral("/stalled"), reply);

    HttpOptions options;
    options.lowSpeedBytesPerSecond = 1000;
    options.lowSpeedSeconds = 1;
    test::TestedHttpClient client(options);
    QByteArray received;
    const auto error = test::fetchError(client, server.url(QStringLiteral("/stalled")), received);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), c.expectedStatus);
    EXPECT_EQ(received, reply.body.left(c.expectedBytes));
}

// In the body, 100 of the 200 bytes and the status have arrived. Before the answer there is
// neither, so the status is 0.
INSTANTIATE_TEST_SUITE_P(Servers, CurlStalledServer,
    ::testing::Values(StallCase {"InTheBody", 0, 60000, 100, 200}, StallCase {"BeforeTheAnswer", 60000, 0, 0, 0}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A server that trickles is cut off by the least average speed, however
// steadily it sends: a byte every half second passes curl's own per-second
// limit for ever. One fast enough is not; a time cap ends even a fast one.
TEST(CurlHttpClient, TricklingServerIsCutOffByTheAverageSpeed)
{
    TestHttpServer server;
    // maxSeconds 0 means no time cap. An empty reason belongs to the case that must succeed.
    const struct {
        const char* name;
        int bytesPerSecond;
        int maxSeconds;
        bool cutOff;
        QString reason; // the start of the message
    } cases[] = {
        {"2 bytes a second", 2, 0, true, QStringLiteral("prenos je prespor: za ")},
        {"300 bytes a second, under the bound", 300, 0, true, QStringLiteral("prenos je prespor: za ")},
        {"5000 bytes a second", 5000, 0, false, {}},
        {"5000 bytes a second past a 1 s cap", 5000, 1, true, QStringLiteral("prenos nije završen za 1 s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer::Reply reply;
        // 9000 bytes at 5000 a second take about 1.8 seconds: enough to pass a cap of 1 second,
        // yet well above the speed bound when there is no cap. At 300 a second they would take 30
        // seconds.
        reply.body = test::binaryBody(9000);
        reply.trickleBytesPerSecond = c.bytesPerSecond;
        server.setReply(QStringLiteral("/slow"), reply);
        HttpOptions options;
        // The bound lies between the 300 and the 5000 bytes a second of the cases.
        options.lowSpeedBytesPerSecond = 1000;
        options.lowSpeedSeconds = 2;
        options.lowSpeedGraceSeconds = 1;
        test::TestedHttpClient client(options);
        HttpRequest request;
        request.maxSeconds = c.maxSeconds;
        QByteArray received;
        const auto error = test::httpErrorOf([&] {
            QBuffer buffer(&received);
            buffer.open(QIODevice::WriteOnly);
            client.fetch(server.url(QStringLiteral("/slow")), request, buffer);
        });
        ASSERT_EQ(error.has_value(), c.cutOff);
        if (error) {
            // Set for the time cap too, even though that server was fast enough.
            EXPECT_TRUE(error->tooSlow());
            EXPECT_EQ(error->status(), 200);
            EXPECT_TRUE(error->message().startsWith(c.reason)) << error->message().toStdString();
            // The transfer was cut off part way and did not fail after the last byte.
            EXPECT_LT(received.size(), reply.body.size());
        } else {
            EXPECT_EQ(received, reply.body);
        }
    }
}

// A range whose If-Range cannot be sent would take any file's bytes: it is
// not asked for at all.
TEST(CurlHttpClient, RangeWithoutASendableValidatorIsNotAsked)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/m"), "whole");
    test::TestedHttpClient client;
    // No validator, one with CR, one with LF and one with a letter outside Latin-1. A line break
    // inside the value would end the header and start another.
    for (const QString& validator :
        {QString(), QStringLiteral("\"a\rb\""), QStringLiteral("\"a\nb\""), QStringLiteral("\"š\"")}) {
        SCOPED_TRACE(validator.toStdString());
        HttpRequest request;
        request.rangeFrom = 3;
        request.ifRange = validator;
        QByteArray received;
        const auto error = test::httpErrorOf([&] {
            QBuffer buffer(&received);
            buffer.open(QIODevice::WriteOnly);
            client.fetch(server.url(QStringLiteral("/m")), request, buffer);
        });
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->message().startsWith(QStringLiteral("nastavak preuzimanja bez ispravnog validatora")));
    }
    // Looked at after all four tries: the error is raised before anything is sent.
    EXPECT_TRUE(server.requestsFor(QStringLiteral("/m")).isEmpty());
}

TEST(CurlHttpClient, ConnectionRefusedRaises)
{
    QString url;
    {
        // Used just to get a port that was free a moment ago; the server closes at the end of the
        // block.
        TestHttpServer closed;
        url = closed.url(QStringLiteral("/update/update.txt"));
    } // the port is free again and nobody listens on it

    test::TestedHttpClient client;
    const auto error = test::httpErrorOf([&] { test::fetch(client, url); });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 0);
    EXPECT_TRUE(error->message().endsWith(QStringLiteral(": ") + url)) << error->message().toStdString();
    // The 2 is the length of ": ", so there must be some text in front of it.
    EXPECT_GT(error->message().size(), url.size() + 2) << "curl's own explanation is missing";
}

TEST(CurlHttpClient, MalformedLocationRaises)
{
    test::TestedHttpClient client;
    // The first URL has no host, and the second has a port above 65535, the highest there is.
    // Neither gets as far as an answer.
    for (const QString& url : {QStringLiteral("http://"), QStringLiteral("http://127.0.0.1:99999/x")}) {
        const auto error = test::httpErrorOf([&] { test::fetch(client, url); });
        ASSERT_TRUE(error.has_value()) << url.toStdString();
        EXPECT_EQ(error->status(), 0);
    }
}

// Takes `room` bytes, then refuses, as a full disk would.
class LimitedDevice final : public QIODevice {
public:
    explicit LimitedDevice(qint64 room)
        : m_room(room)
    {
        // QIODevice refuses writes while it is closed, so it is opened here and the tests can use
        // it at once.
        open(QIODevice::WriteOnly);
    }
    qint64 accepted() const { return m_accepted; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override
    {
        // A block that doesn't fit is refused whole. With room for 1000 and 900 taken, a block of
        // 200 fails and 900 stays, so m_accepted never goes above m_room.
        if (m_accepted + length > m_room) {
            // The client's message must quote this text, which is how the user learns why the
            // write failed.
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_accepted += length;
        return length;
    }

private:
    qint64 m_room;
    qint64 m_accepted = 0;
};

TEST(CurlHttpClient, WriteFailureAbortsTheTransfer)
{
    TestHttpServer server;
    // 2 MiB against room for 1000 bytes: the device must refuse at some point, whatever block size
    // curl delivers.
    server.setFile(QStringLiteral("/big.bin"), test::binaryBody(qsizetype(2) * 1024 * 1024));
    const QString url = server.url(QStringLiteral("/big.bin"));

    test::TestedHttpClient client;
    LimitedDevice device(1000);
    const auto error = test::httpErrorOf([&] { client.get(url, device); });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("Upis preuzetih podataka nije uspeo (No space left on device): ") + url);
    EXPECT_LE(device.accepted(), 1000);
}

TEST(CurlHttpClient, DeviceNotOpenForWritingRaises)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/file"), "content");

    test::TestedHttpClient client;
    QByteArray target;
    QBuffer readOnly(&target);
    // Open, but for reading, so a check that merely asks whether the device is open would let it
    // pass.
    readOnly.open(QIODevice::ReadOnly);
    const auto error = test::httpErrorOf([&] { client.get(server.url(QStringLiteral("/file")), readOnly); });

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("Upis preuzetih podataka nije uspeo")));
    EXPECT_TRUE(target.isEmpty());
    // The device is checked before the request goes out, so the server sees no request at all.
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing to fetch into";
}

} // namespace
} // namespace vz
