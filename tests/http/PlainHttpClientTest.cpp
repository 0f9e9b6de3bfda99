#include "platform/http/PlainHttpClient.h"
#include "common/QStringPrinter.h"
#include "common/http/TestHttpServer.h"
#include "http/HttpTestSupport.h"
#include "platform/UniqueFd.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vz {
namespace {

using test::TestHttpServer;
using test::TestHttpsServer;

// Answers each connection's first request with the next canned bytes (the
// last again once they run out), then closes it, or keeps it open and
// answers its next requests the same way. For answers no real server
// library would send.
class RawServer {
public:
    RawServer(QList<QByteArray> replies, bool keepOpen)
        : m_replies(std::move(replies))
        , m_keepOpen(keepOpen)
        , m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (!m_listener.valid() || ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_listener.get(), 8) != 0
            || ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no listening socket");
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        m_stop = true;
        ::shutdown(m_listener.get(), SHUT_RDWR);
        m_thread.join();
    }
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    QString url(const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(path));
    }
    int connections() const { return m_connections; }
    // From now on, a second request on a kept connection is answered by a reset.
    void resetKeptConnections() { m_resetKept = true; }
    int requests() const { return m_requests; }

private:
    void serve()
    {
        while (!m_stop) {
            UniqueFd connection(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection.valid()) {
                return;
            }
            ++m_connections;
            int answeredHere = 0;
            QByteArray request;
            char buffer[4096];
            for (;;) {
                const ssize_t got = ::recv(connection.get(), buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                request.append(buffer, got);
                if (!request.contains("\r\n\r\n")) {
                    continue;
                }
                request.clear();
                if (m_resetKept && answeredHere > 0) {
                    // As a server that dropped the idle connection hard: a reset, no answer.
                    const linger hard {1, 0};
                    ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                    break;
                }
                ++answeredHere;
                const QByteArray& reply = m_replies[std::min<qsizetype>(m_requests++, m_replies.size() - 1)];
                ::send(connection.get(), reply.constData(), static_cast<size_t>(reply.size()), MSG_NOSIGNAL);
                if (!m_keepOpen) {
                    break;
                }
            }
        }
    }

    QList<QByteArray> m_replies;
    bool m_keepOpen;
    UniqueFd m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_resetKept {false};
    std::atomic<int> m_connections {0};
    std::atomic<int> m_requests {0};
    std::thread m_thread;
};

// What an https client was asked for, answered with a fixed body.
class RecordingSecureClient final : public HttpClient {
public:
    explicit RecordingSecureClient(QStringList& asked)
        : m_asked(asked)
    {
    }
    HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress) override
    {
        return fetch(url, HttpRequest {}, body, progress);
    }
    HttpResponse fetch(const QString& url, const HttpRequest&, QIODevice& body, const HttpProgress&) override
    {
        m_asked << url;
        body.write("secure");
        HttpResponse response;
        response.status = 200;
        response.contentLength = 6;
        return response;
    }

private:
    QStringList& m_asked;
};

// Only https locations, given or redirected to, go to the TLS road.
TEST(PlainHttpClient, HandsOnlyHttpsToTheSecureClient)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/plain"), "plain");
    TestHttpServer::Reply toTls;
    toTls.status = 302;
    toTls.location = QStringLiteral("https://127.0.0.1:1/module.exe");
    server.setReply(QStringLiteral("/moved"), toTls);
    QStringList asked;
    PlainHttpClient client({}, std::make_unique<RecordingSecureClient>(asked));

    EXPECT_EQ(test::fetch(client, server.url(QStringLiteral("/plain"))).body, QByteArray("plain"));
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(test::fetch(client, QStringLiteral("HTTPS://127.0.0.1:1/given")).body, QByteArray("secure"));
    EXPECT_EQ(test::fetch(client, server.url(QStringLiteral("/moved"))).body, QByteArray("secure"));
    EXPECT_EQ(asked,
        QStringList({QStringLiteral("HTTPS://127.0.0.1:1/given"), QStringLiteral("https://127.0.0.1:1/module.exe")}));
}

// A proxy set in the environment is libcurl's to use, as before there was a plain road.
TEST(PlainHttpClient, ProxyInTheEnvironmentGoesToTheSecureClient)
{
    for (const char* name : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
        SCOPED_TRACE(name);
        QStringList asked;
        PlainHttpClient client({}, std::make_unique<RecordingSecureClient>(asked));
        qputenv(name, "http://127.0.0.1:1");
        const QByteArray body = test::fetch(client, QStringLiteral("http://127.0.0.1:1/f")).body;
        qunsetenv(name);
        EXPECT_EQ(body, QByteArray("secure"));
        EXPECT_EQ(asked, QStringList({QStringLiteral("http://127.0.0.1:1/f")}));
    }
}

// The point of the plain road: a program that only ever fetches http://
// locations never maps libcurl and the TLS libraries it brings. Checked in
// a process of its own (this test program run again for this case alone),
// since other cases here load libcurl.
TEST(PlainHttpClient, PlainLocationsNeverLoadLibcurl)
{
    const QString childUrl = qEnvironmentVariable("VZ_PLAIN_HTTP_CHILD_URL");
    if (!childUrl.isEmpty()) {
        PlainHttpClient client;
        EXPECT_TRUE(client.getText(childUrl).startsWith(QStringLiteral("[1]")));
        QFile maps(QStringLiteral("/proc/self/maps"));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        EXPECT_FALSE(maps.readAll().contains("libcurl")) << "libcurl was loaded for a plain location";
        return;
    }
    TestHttpServer server;
    server.setFile(QStringLiteral("/update/update.txt"), "[1]\r\nVer=1.0.0.1\r\n");
    TestHttpServer::Reply moved;
    moved.status = 301;
    moved.location = QStringLiteral("/update/update.txt");
    server.setReply(QStringLiteral("/old/update.txt"), moved);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VZ_PLAIN_HTTP_CHILD_URL"), server.url(QStringLiteral("/old/update.txt")));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
        {QStringLiteral("--gtest_brief=1"),
            QStringLiteral("--gtest_filter=PlainHttpClient.PlainLocationsNeverLoadLibcurl")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(server.requests().size(), 2) << "the child did not fetch";
}

// A server that closes a kept connection between two calls (its idle time-out)
// costs the next call nothing but a new connection.
TEST(PlainHttpClient, KeptConnectionClosedByTheServerIsReplaced)
{
    RawServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, false);
    PlainHttpClient client;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(test::fetch(client, server.url("/f")).body, QByteArray("ok"));
    }
    EXPECT_EQ(server.requests(), 3);
}

// A kept connection the server resets when it is used again is replaced as
// one it closed is: the reset came before any answer.
TEST(PlainHttpClient, KeptConnectionResetByTheServerIsReplaced)
{
    RawServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}, true);
    server.resetKeptConnections();
    PlainHttpClient client;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(test::fetch(client, server.url("/f")).body, QByteArray("ok"));
    }
    EXPECT_EQ(server.requests(), 3);
    EXPECT_EQ(server.connections(), 3);
}

// Bytes after the announced end are no part of the body, and a connection
// carrying them is not used again.
TEST(PlainHttpClient, BytesPastTheAnnouncedEndAreNotTaken)
{
    RawServer server({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nevil",
                         "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\ngood"},
        true);
    PlainHttpClient client;
    EXPECT_EQ(test::fetch(client, server.url("/f")).body, QByteArray("ok"));
    EXPECT_EQ(test::fetch(client, server.url("/f")).body, QByteArray("good"));
    EXPECT_EQ(server.connections(), 2);
}

// Answers no real server sends: each is an error naming the location, and
// nothing of a broken body passes as complete.
TEST(PlainHttpClient, BrokenAnswersAreErrors)
{
    const struct {
        const char* name;
        QByteArray reply;
    } cases[] = {
        {"not HTTP", "SSH-2.0-OpenSSH_9.2\r\n\r\n"},
        {"nothing at all", ""},
        {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nokk"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n"},
        {"chunk without its line end", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nokXX0\r\n\r\n"},
        {"endless head", "HTTP/1.1 200 OK\r\nX: " + QByteArray(200000, 'x')},
        {"endless chunk line", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + QByteArray(200000, '1')},
        {"head cut off", "HTTP/1.1 200 OK\r\nContent-Le"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server({c.reply}, false);
        HttpOptions options;
        options.lowSpeedSeconds = 0;
        PlainHttpClient client(options);
        QByteArray received;
        const QString url = server.url("/f");
        const auto error = test::fetchError(client, url, received);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->message().endsWith(QStringLiteral(": ") + url)) << error->message().toStdString();
    }
}

TEST(PlainHttpClient, InterimAnswersAndHttp10)
{
    const struct {
        const char* name;
        QByteArray reply;
        QByteArray body;
    } cases[] = {
        {"100 Continue first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"1.0 to the close", "HTTP/1.0 200 OK\r\n\r\nwhole body", "whole body"},
        {"chunked with a trailer",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2;x=1\r\nok\r\n1\r\n!\r\n0\r\nX-Sum: 1\r\n\r\n",
            "ok!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server({c.reply}, false);
        PlainHttpClient client;
        EXPECT_EQ(test::fetch(client, server.url("/f")).body, c.body);
    }
}

// The user in a location goes as Basic credentials, never into the Host header.
TEST(PlainHttpClient, UserInTheLocationIsSentAsCredentials)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/f"), "ok");
    PlainHttpClient client;
    const QString url = QStringLiteral("http://erp%40firma:tajna@127.0.0.1:%1/f").arg(server.port());
    EXPECT_EQ(test::fetch(client, url).body, QByteArray("ok"));
    const auto requests = server.requestsFor(QStringLiteral("/f"));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].headers.value(QStringLiteral("authorization")),
        QStringLiteral("Basic ") + QString::fromLatin1(QByteArray("erp@firma:tajna").toBase64()));
    EXPECT_EQ(requests[0].headers.value(QStringLiteral("host")), QStringLiteral("127.0.0.1:%1").arg(server.port()));
}

// A name server that does not answer: the system's lookup would wait as long
// as the resolver's settings say. The lookup here blocks until the test lets
// it go and then gives the loopback address of a real server.
class StalledLookup {
public:
    explicit StalledLookup(int code = 0)
        : m_state(std::make_shared<State>())
    {
        m_state->code = code;
    }
    ~StalledLookup() { release(); }
    StalledLookup(const StalledLookup&) = delete;
    StalledLookup& operator=(const StalledLookup&) = delete;

    HostResolver::Lookup lookup() const
    {
        return [state = m_state](const char* host, const char* port, const addrinfo* hints, addrinfo** found) {
            std::unique_lock lock(state->mutex);
            state->askedFor = QByteArray(host);
            state->asked.notify_all();
            state->released.wait(lock, [&state] { return state->free; });
            ++state->answered;
            return state->code != 0 ? state->code : ::getaddrinfo("127.0.0.1", port, hints, found);
        };
    }
    void release()
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->free = true;
        m_state->released.notify_all();
    }
    void waitUntilAsked() const
    {
        std::unique_lock lock(m_state->mutex);
        m_state->asked.wait(lock, [this] { return !m_state->askedFor.isEmpty(); });
    }
    QByteArray askedFor() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->askedFor;
    }
    int answered() const
    {
        const std::lock_guard lock(m_state->mutex);
        return m_state->answered;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable asked;
        std::condition_variable released;
        QByteArray askedFor;
        bool free = false;
        int answered = 0;
        int code = 0;
    };
    std::shared_ptr<State> m_state;
};

// The connect time-out holds while the name is still being looked up, an
// abort ends the wait, and a lookup that answers in time is used; a numeric
// address never goes through the lookup at all.
TEST(PlainHttpClient, ANameServerThatDoesNotAnswerNeitherHangsNorOutlastsTheConnectTimeOut)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/f"), "found");
    const QString named = QStringLiteral("http://update.firma.invalid:%1/f").arg(server.port());
    HttpOptions options;
    options.connectTimeoutMs = 300;
    {
        SCOPED_TRACE("time-out");
        StalledLookup lookup;
        PlainHttpClient client(options, nullptr, HostResolver(lookup.lookup()));
        QByteArray received;
        const std::optional<HttpError> error = test::fetchError(client, named, received);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QStringLiteral("server update.firma.invalid nije pronađen za 300 ms")))
            << error->message().toStdString();
        EXPECT_EQ(lookup.askedFor(), QByteArray("update.firma.invalid"));
        EXPECT_EQ(lookup.answered(), 0) << "the client waited for the lookup";
    }
    {
        SCOPED_TRACE("abort");
        StalledLookup lookup;
        HttpOptions patient;
        patient.connectTimeoutMs = 0;
        PlainHttpClient client(patient, nullptr, HostResolver(lookup.lookup()));
        std::thread aborter([&] {
            lookup.waitUntilAsked();
            client.abort();
        });
        QByteArray received;
        const std::optional<HttpError> error = test::fetchError(client, named, received);
        aborter.join();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QStringLiteral("Prenos je prekinut"))) << error->message().toStdString();
        EXPECT_EQ(lookup.answered(), 0);
    }
    {
        SCOPED_TRACE("answered in time");
        StalledLookup lookup;
        PlainHttpClient client({}, nullptr, HostResolver(lookup.lookup()));
        std::thread releaser([&] {
            lookup.waitUntilAsked();
            lookup.release();
        });
        const QByteArray body = test::fetch(client, named).body;
        releaser.join();
        EXPECT_EQ(body, QByteArray("found"));
        EXPECT_EQ(lookup.answered(), 1);
        EXPECT_EQ(test::fetch(client, server.url(QStringLiteral("/f"))).body, QByteArray("found"));
        EXPECT_EQ(lookup.answered(), 1) << "a numeric address was looked up";
    }
    {
        SCOPED_TRACE("no such name");
        StalledLookup lookup(EAI_NONAME);
        lookup.release();
        PlainHttpClient client({}, nullptr, HostResolver(lookup.lookup()));
        QByteArray received;
        const std::optional<HttpError> error = test::fetchError(client, named, received);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QStringLiteral("server update.firma.invalid nije pronađen (")))
            << error->message().toStdString();
    }
}

} // namespace
} // namespace vz
