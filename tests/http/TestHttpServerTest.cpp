#include "common/http/TestHttpServer.h"
#include "common/QStringPrinter.h"
#include "common/http/TestedHttpClient.h"
#include "http/HttpTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vz {
namespace {

using test::TestHttpServer;

TEST(TestHttpServer, ListensOnLoopbackWithItsOwnPort)
{
    TestHttpServer first;
    TestHttpServer second;
    EXPECT_GT(first.port(), 0);
    // Both servers are alive at this point, so a fixed port would already have failed for the
    // second one.
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(first.baseUrl(), QStringLiteral("http://127.0.0.1:%1").arg(first.port()));
    EXPECT_EQ(first.url(QStringLiteral("/a?b=c")), first.baseUrl() + QStringLiteral("/a?b=c"));
}

TEST(TestHttpServer, HandlerSeesTheRequestAndAnswers)
{
    TestHttpServer server;
    server.setReply(QStringLiteral("/echo"), {}); // replaced below: the last setting wins
    server.setHandler(QStringLiteral("/echo"), [](const TestHttpServer::Request& request) {
        TestHttpServer::Reply reply;
        reply.body = request.query.value(QStringLiteral("txt")).toUtf8();
        return reply;
    });

    test::TestedHttpClient client;
    EXPECT_EQ(client.getText(server.url(QStringLiteral("/echo?txt=%C5%BEuto%20polje&txt=second"))),
        QStringLiteral("žuto polje"));
}

TEST(TestHttpServer, RecordsEveryRequestInOrder)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/a"), "a");
    test::TestedHttpClient client;
    test::fetch(client, server.url(QStringLiteral("/a?n=1")));
    EXPECT_TRUE(test::httpErrorOf([&] { test::fetch(client, server.url(QStringLiteral("/unknown"))); }));
    test::fetch(client, server.url(QStringLiteral("/a?n=2")));

    const QList<TestHttpServer::Request> all = server.requests();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].target, QStringLiteral("/a?n=1"));
    EXPECT_EQ(all[1].path, QStringLiteral("/unknown"));
    EXPECT_EQ(all[2].query.value(QStringLiteral("n")), QStringLiteral("2"));

    const QList<TestHttpServer::Request> forA = server.requestsFor(QStringLiteral("/a"));
    ASSERT_EQ(forA.size(), 2);
    EXPECT_EQ(forA[1].target, QStringLiteral("/a?n=2"));
}

TEST(TestHttpServer, AnswersRequestsFromSeveralThreads)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/f"), test::binaryBody(10000));
    std::atomic<int> good = 0;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            test::TestedHttpClient client;
            for (int i = 0; i < 5; ++i) {
                if (test::fetch(client, server.url(QStringLiteral("/f"))).body.size() == 10000) {
                    ++good;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, 20);
    EXPECT_EQ(server.requests().size(), 20);
}

// A reply that would stall for a minute must not keep the server's
// destructor (or the client) waiting for it.
TEST(TestHttpServer, StoppingEndsAStalledReply)
{
    auto server = std::make_unique<TestHttpServer>();
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(1000);
    reply.stallMs = 60000;
    server->setReply(QStringLiteral("/stall"), reply);
    const QString url = server->url(QStringLiteral("/stall"));

    HttpOptions patient;
    patient.lowSpeedSeconds = 0; // no low-speed limit: only the server's stop ends this
    std::atomic<bool> failed = false;
    std::thread client([&] {
        test::TestedHttpClient http(patient);
        failed = test::httpErrorOf([&] { test::fetch(http, url); }).has_value();
    });
    while (server->requests().isEmpty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    server.reset();
    client.join();
    EXPECT_TRUE(failed);
}

} // namespace
} // namespace vz
