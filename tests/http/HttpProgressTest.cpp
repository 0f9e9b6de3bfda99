/*
 * Checks what the progress callbacks report during a download. A ProgressLog hands its callbacks
 * to the fetch and records the calls in order; checkCycle then verifies one complete begin, work,
 * end cycle and returns the last byte count. Other tests check the opposite, that answers without
 * a download body leave the log empty. The last two use hand-made callbacks, for a partly filled
 * HttpProgress and for a callback that throws.
 */
#include "common/QStringPrinter.h"
#include "common/http/TestHttpServer.h"
#include "common/http/TestedHttpClient.h"
#include "http/HttpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace vz {
namespace {

using test::TestHttpServer;

// What a download display would see, in order.
class ProgressLog {
public:
    enum class Kind { Begin, Work, End };
    struct Event {
        Kind kind;
        qint64 value;
    };

    // The callbacks hold a pointer to this log, so it must stay in place and outlive the transfer.
    // Their order in the braces has to match the fields of HttpProgress: begin, work, end.
    HttpProgress callbacks()
    {
        return {[this](qint64 expected) {
                    events.push_back({Kind::Begin, expected});
                },
            [this](qint64 received) {
                events.push_back({Kind::Work, received});
            },
            [this] {
                events.push_back({Kind::End, 0});
            }};
    }

    int count(Kind kind) const
    {
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; }));
    }

    // begin first, end last, work counts rising in between; the last count.
    qint64 checkCycle(qint64 expectedSize) const
    {
        EXPECT_GE(events.size(), 2u);
        // EXPECT only records a failure and goes on, and front() on an empty vector is undefined.
        // The -1 matches no real byte count.
        if (events.size() < 2) {
            return -1;
        }
        EXPECT_EQ(count(Kind::Begin), 1);
        EXPECT_EQ(count(Kind::End), 1);
        EXPECT_EQ(events.front().kind, Kind::Begin);
        EXPECT_EQ(events.front().value, expectedSize);
        EXPECT_EQ(events.back().kind, Kind::End);
        qint64 last = 0;
        // Runs over everything between the first and the last event. For Begin 100000, Work 40000,
        // Work 100000, End it checks the two Work events and returns 100000; without any Work it
        // returns 0.
        for (std::size_t i = 1; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].kind, Kind::Work);
            // Strictly greater, starting from 0: a repeated count fails just as a falling one
            // does, and so does a first report of 0.
            EXPECT_GT(events[i].value, last) << "work reported without new bytes, or going back";
            last = events[i].value;
        }
        return last;
    }

    std::vector<Event> events;
};

TEST(HttpProgress, KnownSizeRunsFromBeginToEnd)
{
    TestHttpServer server;
    const QByteArray content = test::binaryBody(qsizetype(3) * 1024 * 1024);
    // A pause after half the body: however large the receive buffer, the
    // first half is there before the rest.
    TestHttpServer::Reply reply;
    reply.body = content;
    reply.stallMs = 300;
    server.setReply(QStringLiteral("/module.exe"), reply);

    test::TestedHttpClient client;
    ProgressLog log;
    const test::Fetched fetched = test::fetch(client, server.url(QStringLiteral("/module.exe")), log.callbacks());

    EXPECT_EQ(fetched.body.size(), content.size());
    // The size is checked twice: as the value announced to begin and as the last count reported by
    // work.
    EXPECT_EQ(log.checkCycle(content.size()), content.size());
    EXPECT_GE(log.count(ProgressLog::Kind::Work), 2) << "the progress shows the body arriving, not only its end";
}

// Without a Content-Length begin still comes, with -1, and the work counts must nevertheless add
// up to the whole body.
TEST(HttpProgress, UnknownSizeBeginsWithMinusOne)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(qsizetype(512) * 1024);
    reply.withContentLength = false;
    server.setReply(QStringLiteral("/chunked"), reply);

    test::TestedHttpClient client;
    ProgressLog log;
    test::fetch(client, server.url(QStringLiteral("/chunked")), log.callbacks());

    EXPECT_EQ(log.checkCycle(-1), reply.body.size());
}

TEST(HttpProgress, RedirectReportsOnlyTheFinalAnswer)
{
    TestHttpServer server;
    TestHttpServer::Reply moved;
    moved.status = 302;
    moved.location = QStringLiteral("/real");
    // Had the redirect's own body been reported, begin would have come with 777 or a second time,
    // and checkCycle would fail.
    moved.body = test::binaryBody(777);
    server.setReply(QStringLiteral("/alias"), moved);
    server.setFile(QStringLiteral("/real"), test::binaryBody(100000));

    test::TestedHttpClient client;
    ProgressLog log;
    test::fetch(client, server.url(QStringLiteral("/alias")), log.callbacks());

    EXPECT_EQ(log.checkCycle(100000), 100000);
}

TEST(HttpProgress, EndsOnceAfterABrokenTransfer)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(100000);
    // The full length is announced but the connection ends halfway, so begin says 100000 and work
    // can never reach it.
    reply.dropAfterBytes = 50000;
    server.setReply(QStringLiteral("/broken"), reply);

    test::TestedHttpClient client;
    ProgressLog log;
    const auto error
        = test::httpErrorOf([&] { test::fetch(client, server.url(QStringLiteral("/broken")), log.callbacks()); });

    ASSERT_TRUE(error.has_value());
    // An upper bound only: how much of the first half was reported before the break is not fixed.
    // checkCycle also demands exactly one end, so a display is closed after a failure too.
    EXPECT_LE(log.checkCycle(100000), 50000);
}

struct SilentCase {
    const char* name;
    int status;
    QByteArray body;
};

class HttpProgressSilent : public ::testing::TestWithParam<SilentCase> { };

// No download body: the display is left as it was.
TEST_P(HttpProgressSilent, ReportsNothing)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.status = GetParam().status;
    reply.body = GetParam().body;
    server.setReply(QStringLiteral("/x"), reply);

    test::TestedHttpClient client;
    ProgressLog log;
    // The error pages raise while the empty 200 returns normally. Both outcomes are accepted here,
    // since only the silence of the callbacks matters.
    try {
        test::fetch(client, server.url(QStringLiteral("/x")), log.callbacks());
    } catch (const HttpError&) {
    }

    EXPECT_TRUE(log.events.empty());
    // Shows that the log is empty although the server was really asked.
    EXPECT_EQ(server.requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, HttpProgressSilent,
    ::testing::Values(SilentCase {"ErrorPage", 404, QByteArray(5000, 'e')},
        SilentCase {"ServerErrorPage", 500, QByteArray(5000, 'e')}, SilentCase {"EmptyBody", 200, QByteArray()}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(HttpProgress, NothingWhenNoAnswerCame)
{
    QString url;
    {
        // The server is destroyed at the end of the block and only its URL remains, so the fetch
        // below finds nobody to answer.
        TestHttpServer closed;
        url = closed.url(QStringLiteral("/x"));
    }
    test::TestedHttpClient client;
    ProgressLog log;
    EXPECT_TRUE(test::httpErrorOf([&] { test::fetch(client, url, log.callbacks()); }).has_value());
    EXPECT_TRUE(log.events.empty());
}

TEST(HttpProgress, PartialCallbacksAreEnough)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/f"), test::binaryBody(20000));

    test::TestedHttpClient client;
    qint64 last = 0;
    HttpProgress onlyWork;
    // begin and end are left unset; the transfer has to complete without them and still report the
    // full count.
    onlyWork.work = [&last](qint64 received) { last = received; };
    test::fetch(client, server.url(QStringLiteral("/f")), onlyWork);

    EXPECT_EQ(last, 20000);
}

// The server sends half and then waits a minute: only the callback's error
// can end the call early (the low-speed limit would take ten seconds).
TEST(HttpProgress, CallbackErrorStopsTheTransferAndReachesTheCaller)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(200000);
    reply.stallMs = 60000;
    server.setReply(QStringLiteral("/f"), reply);

    HttpOptions options;
    options.lowSpeedSeconds = 10;
    test::TestedHttpClient client(options);
    // Counts end calls: end is due exactly once even when it was begin that threw.
    int ends = 0;
    HttpProgress failing;
    failing.begin = [](qint64) { throw std::runtime_error("display broke"); };
    failing.end = [&ends] { ++ends; };

    QByteArray received;
    try {
        // The buffer writes into received, which is declared outside the try so that its size can
        // be checked after the exception.
        QBuffer buffer(&received);
        buffer.open(QIODevice::WriteOnly);
        client.get(server.url(QStringLiteral("/f")), buffer, failing);
        ADD_FAILURE() << "the callback's error was lost";
    } catch (const HttpError& error) {
        ADD_FAILURE() << "the callback's error became an HttpError: " << error.what();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "display broke");
    }
    EXPECT_EQ(ends, 1);
    // The server sends no more than half of the 200000 bytes before its pause, so a larger count
    // would mean the transfer had gone on after the error.
    EXPECT_LE(received.size(), 100000);
}

} // namespace
} // namespace vz
