/*
 * Checks the HTTP client against a local server for what goes beyond a plain download: conditional
 * requests, ranges, Retry-After, reuse of the connection and aborting. Each test gives the server
 * a fixed reply or a handler, fetches from it, and compares the result with what the server
 * recorded in requestsFor(). A 304 counts as a result if a condition was sent and as an error if
 * none was. Error cases go through fetchError(), which turns the raised HttpError into an
 * optional.
 */
#include "common/QStringPrinter.h"
#include "common/http/TestHttpServer.h"
#include "common/http/TestedHttpClient.h"
#include "http/HttpTestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <optional>
#include <thread>

namespace vz {
namespace {

using test::TestHttpServer;

const QString Path = QStringLiteral("/update/update.txt");

// Like a plain fetch, but with a request the caller has filled in. The buffer writes straight into
// fetched.body, so body and response are returned together.
test::Fetched conditionalFetch(HttpClient& client, const QString& url, const HttpRequest& request)
{
    test::Fetched fetched;
    QBuffer buffer(&fetched.body);
    buffer.open(QIODevice::WriteOnly);
    fetched.response = client.fetch(url, request, buffer);
    return fetched;
}

// A server that keeps validators as a real one does: 304 when either matches.
void serveWithValidators(TestHttpServer& server, const QByteArray& body, const QString& etag, const QString& modified)
{
    // Captures by value, since the handler runs after this function has returned and its
    // parameters are gone.
    server.setHandler(Path, [=](const TestHttpServer::Request& request) {
        TestHttpServer::Reply reply;
        // Set before the comparison, so a 304 carries both validators too; the test expects them
        // in each of its cases.
        reply.headers.insert(QStringLiteral("ETag"), etag);
        reply.headers.insert(QStringLiteral("Last-Modified"), modified);
        if (request.headers.value(QStringLiteral("if-none-match")) == etag
            || request.headers.value(QStringLiteral("if-modified-since")) == modified) {
            reply.status = 304;
            return reply;
        }
        reply.body = body;
        return reply;
    });
}

// The two conditions are what the client sends, with empty meaning not set; status and body are
// what it must return. The name becomes part of the test's name.
struct ConditionCase {
    const char* name;
    QString ifNoneMatch;
    QString ifModifiedSince;
    int status;
    QByteArray body;
};

class ConditionalGet : public ::testing::TestWithParam<ConditionCase> { };

TEST_P(ConditionalGet, AnswersAsTheValidatorsSay)
{
    const ConditionCase& c = GetParam();
    TestHttpServer server;
    serveWithValidators(
        server, "[1]\r\nVer=2.0.0.0\r\n", QStringLiteral("\"v2\""), QStringLiteral("Tue, 15 Dec 2026 10:00:00 GMT"));
    test::TestedHttpClient client;
    HttpRequest request;
    request.ifNoneMatch = c.ifNoneMatch;
    request.ifModifiedSince = c.ifModifiedSince;

    const test::Fetched fetched = conditionalFetch(client, server.url(Path), request);

    EXPECT_EQ(fetched.response.status, c.status);
    // Empty for a 304: the caller is meant to keep the copy it already has.
    EXPECT_EQ(fetched.body, c.body);
    EXPECT_EQ(fetched.response.etag, QStringLiteral("\"v2\""));
    EXPECT_EQ(fetched.response.lastModified, QStringLiteral("Tue, 15 Dec 2026 10:00:00 GMT"));
    const auto sent = server.requestsFor(Path);
    ASSERT_EQ(sent.size(), 1);
    // An absent header reads as an empty string, so these two checks also cover the cases that set
    // no condition.
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("if-none-match")), c.ifNoneMatch);
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("if-modified-since")), c.ifModifiedSince);
}

INSTANTIATE_TEST_SUITE_P(Validators, ConditionalGet,
    ::testing::Values(ConditionCase {"None", {}, {}, 200, "[1]\r\nVer=2.0.0.0\r\n"},
        ConditionCase {"SameETag", QStringLiteral("\"v2\""), {}, 304, {}},
        ConditionCase {"SameDate", {}, QStringLiteral("Tue, 15 Dec 2026 10:00:00 GMT"), 304, {}},
        ConditionCase {"ChangedETag", QStringLiteral("\"v1\""), {}, 200, "[1]\r\nVer=2.0.0.0\r\n"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Without a condition the caller has no earlier copy to fall back on, so a 304 with no body must
// not pass as a successful fetch.
TEST(ConditionalGet, UnconditionalNotModifiedIsAnError)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.status = 304;
    server.setReply(Path, reply);
    test::TestedHttpClient client;
    QByteArray received;

    const std::optional<HttpError> error = test::fetchError(client, server.url(Path), received);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 304);
}

struct RetryCase {
    const char* name;
    int status;
    QString retryAfter;
};

class RetryAfterHeader : public ::testing::TestWithParam<RetryCase> { };

TEST_P(RetryAfterHeader, TravelsWithTheError)
{
    const RetryCase& c = GetParam();
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.status = c.status;
    reply.body = "busy";
    // Empty stands for a reply without the header; retryAfter() must then be empty as well.
    if (!c.retryAfter.isEmpty()) {
        reply.headers.insert(QStringLiteral("Retry-After"), c.retryAfter);
    }
    server.setReply(Path, reply);
    test::TestedHttpClient client;
    QByteArray received;

    const std::optional<HttpError> error = test::fetchError(client, server.url(Path), received);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), c.status);
    // The text arrives as the server sent it, whether a number of seconds or a date. Making sense
    // of it is left to the caller.
    EXPECT_EQ(error->retryAfter(), c.retryAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, RetryAfterHeader,
    ::testing::Values(RetryCase {"TooManySeconds", 429, QStringLiteral("120")},
        RetryCase {"UnavailableDate", 503, QStringLiteral("Wed, 16 Dec 2026 08:00:00 GMT")},
        RetryCase {"UnavailableWithout", 503, {}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CurlHandleReuse, LaterCallsUseTheOpenConnection)
{
    TestHttpServer server;
    server.setFile(Path, "[1]\r\n");
    test::TestedHttpClient client;

    // All three fetches use one client, since the open connection belongs to it.
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(test::fetch(client, server.url(Path)).body, QByteArray("[1]\r\n"));
    }

    const auto sent = server.requestsFor(Path);
    ASSERT_EQ(sent.size(), 3);
    // remotePort is the client's end as the server sees it. A new connection would come from
    // another port, so equal ports mean the first one was used again.
    EXPECT_EQ(sent[1].remotePort, sent[0].remotePort);
    EXPECT_EQ(sent[2].remotePort, sent[0].remotePort);
}

TEST(CurlHandleReuse, EachCallHasOnlyItsOwnConditions)
{
    TestHttpServer server;
    server.setFile(Path, "[1]\r\n");
    test::TestedHttpClient client;
    HttpRequest ranged;
    // A start without an end: 2 is sent as "bytes=2-", from the third byte to the end of the file.
    ranged.rangeFrom = 2;
    ranged.ifRange = QStringLiteral("\"v1\"");
    ranged.ifNoneMatch = QStringLiteral("\"v1\"");
    QByteArray ignored;
    QBuffer buffer(&ignored);
    buffer.open(QIODevice::WriteOnly);
    client.fetch(server.url(Path), ranged, buffer);

    // The same client, now without conditions. A curl handle keeps its options from one transfer
    // to the next, so any that were not cleared would show up in this request.
    test::fetch(client, server.url(Path));

    const auto sent = server.requestsFor(Path);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("range")), QStringLiteral("bytes=2-"));
    EXPECT_EQ(sent[0].headers.value(QStringLiteral("if-range")), QStringLiteral("\"v1\""));
    for (const char* header : {"range", "if-range", "if-none-match", "if-modified-since"}) {
        // A leftover range would bring part of a file where the caller expects all of it, and a
        // leftover If-None-Match could bring a 304.
        EXPECT_FALSE(sent[1].headers.contains(QString::fromLatin1(header))) << header;
    }
}

TEST(RangeRequest, PartialAnswerNamesItsFirstByte)
{
    TestHttpServer server;
    const QByteArray whole = test::binaryBody(5000);
    server.setHandler(QStringLiteral("/m.bin"), [whole](const TestHttpServer::Request&) {
        TestHttpServer::Reply reply;
        reply.status = 206;
        reply.body = whole.mid(1000);
        reply.withContentLength = true;
        // Content-Range counts from 0 and includes its last byte: 1000-4999 is 4000 bytes, just
        // what mid(1000) leaves of 5000.
        reply.headers.insert(QStringLiteral("Content-Range"), QStringLiteral("bytes 1000-4999/5000"));
        reply.headers.insert(QStringLiteral("ETag"), QStringLiteral("\"m1\""));
        return reply;
    });
    test::TestedHttpClient client;
    HttpRequest request;
    request.rangeFrom = 1000;
    request.ifRange = QStringLiteral("\"m1\"");

    const test::Fetched fetched = conditionalFetch(client, server.url(QStringLiteral("/m.bin")), request);

    EXPECT_EQ(fetched.response.status, 206);
    // Lets the caller see where the partial body belongs in the file.
    EXPECT_EQ(fetched.response.rangeStart, 1000);
    EXPECT_EQ(fetched.body, whole.mid(1000));
}

TEST(CurlAbort, BreaksOffAWaitingTransfer)
{
    TestHttpServer server;
    TestHttpServer::Reply slow;
    // A minute of silence, far longer than the test should take, so it is the abort that ends the
    // transfer.
    slow.delayMs = 60000;
    slow.body = "late";
    server.setReply(Path, slow);
    test::TestedHttpClient client;
    std::thread stopper([&client, &server] {
        // Waits until the server has the request. An abort before that would hit a transfer that
        // had not yet started.
        while (server.requestsFor(Path).isEmpty()) {
            std::this_thread::yield();
        }
        client.abort();
    });
    QByteArray received;

    const std::optional<HttpError> error = test::fetchError(client, server.url(Path), received);
    // Joined before the first ASSERT, which may return early: destroying a thread that is still
    // joinable ends the whole program.
    stopper.join();

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(received.isEmpty());
    // Aborted for good: the program is ending.
    EXPECT_TRUE(test::fetchError(client, server.url(Path), received).has_value());
}

} // namespace
} // namespace vz
