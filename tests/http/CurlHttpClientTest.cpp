/*
 * Checks an HTTP client end to end: a test registers replies on a TestHttpServer, fetches their
 * URLs through a TestedHttpClient and compares what came back with what was served. Replies have
 * to be registered before the fetch. Afterwards the server's request log tells how many requests
 * were made, in which order and with which target. Expected failures come back from the helpers as
 * an optional HttpError, whose status and message are then checked. For redirects to foreign
 * schemes a second listening socket shows whether the client tried to connect there.
 */
#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "common/http/TestHttpServer.h"
#include "common/http/TestedHttpClient.h"
#include "http/HttpTestSupport.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vz {
namespace {

using test::TestHttpServer;

// One reply and the length the client should report for it: the size itself when the server
// announces it, -1 when it does not.
struct BodyCase {
    const char* name;
    qsizetype size;
    bool withContentLength;
    qint64 expectedContentLength;
};

// Members are destroyed in reverse order, so the client goes first and the server outlives it.
class CurlBody : public ::testing::TestWithParam<BodyCase> {
protected:
    TestHttpServer server;
    test::TestedHttpClient client;
};

TEST_P(CurlBody, ArrivesWholeWithTheAnnouncedLength)
{
    const BodyCase& c = GetParam();
    TestHttpServer::Reply reply;
    reply.body = test::binaryBody(c.size);
    reply.withContentLength = c.withContentLength;
    server.setReply(QStringLiteral("/file.bin"), reply);

    // The reply still lives in this scope, so the received bytes can be compared with the very
    // body that was registered.
    const test::Fetched fetched = test::fetch(client, server.url(QStringLiteral("/file.bin")));

    EXPECT_EQ(fetched.response.status, 200);
    EXPECT_EQ(fetched.response.contentLength, c.expectedContentLength);
    EXPECT_EQ(fetched.body, reply.body);
    // A single request means the client neither asks for the size beforehand nor fetches the body
    // twice.
    EXPECT_EQ(server.requestsFor(QStringLiteral("/file.bin")).size(), 1);
}

// The two empty bodies differ only in framing: an announced 0 has to be reported as 0, while an
// empty chunked body stays at -1. Treating 0 as "unknown" would fail EmptyWithLength.
INSTANTIATE_TEST_SUITE_P(Replies, CurlBody,
    ::testing::Values(BodyCase {"WithLength", 70000, true, 70000}, BodyCase {"OneByte", 1, true, 1},
        BodyCase {"EmptyWithLength", 0, true, 0}, BodyCase {"Chunked", 70000, false, -1},
        BodyCase {"EmptyChunked", 0, false, -1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(CurlHttpClient, WritesIntoAFile)
{
    TestHttpServer server;
    const QByteArray content = test::binaryBody(300000);
    server.setFile(QStringLiteral("/modules/Program.exe"), content);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("~1A2B.tmp"));

    test::TestedHttpClient client;
    HttpResponse response;
    {
        // The inner block destroys the QFile before the file is read back. Closing it flushes its
        // write buffer; without that, readAll could miss the tail of the 300000 bytes.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        response = client.get(server.url(QStringLiteral("/modules/Program.exe")), file);
    }

    EXPECT_EQ(response.contentLength, content.size());
    EXPECT_EQ(test::readAll(path), content);
}

TEST(CurlHttpClient, SendsTheRequestAsGiven)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/logs/writelogfile.php"), "1");
    // Mixes raw brackets and colons with %20, so that both double encoding and needless encoding
    // would show up in the target.
    const QString target = QStringLiteral("/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=0123abcd");

    test::TestedHttpClient client;
    test::fetch(client, server.url(target));

    const QList<TestHttpServer::Request> requests = server.requests();
    // ASSERT rather than EXPECT, because the lines below index requests[0].
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QStringLiteral("/logs/writelogfile.php"));
    // The target is the request line's text, compared byte for byte; the query values below are
    // the decoded view, where %20 has become a blank.
    EXPECT_EQ(requests[0].target, target);
    EXPECT_EQ(requests[0].query.value(QStringLiteral("txt")), QStringLiteral("[7] New version: end"));
    EXPECT_EQ(requests[0].query.value(QStringLiteral("mid")), QStringLiteral("0123abcd"));
    EXPECT_EQ(requests[0].headers.value(QStringLiteral("user-agent")),
        QString::fromLatin1(test::TestedHttpClient::userAgent()));
    // Anchored at both ends: exactly three numeric parts, with nothing before the name or after
    // the last number.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VazaZezaduz/[0-9]+\\.[0-9]+\\.[0-9]+$"))
                    .match(QString::fromLatin1(test::TestedHttpClient::userAgent()))
                    .hasMatch())
        << test::TestedHttpClient::userAgent();
    // Bodies arrive as sent, so Content-Length is the file's size.
    EXPECT_FALSE(requests[0].headers.contains(QStringLiteral("accept-encoding")));
}

// Blanks and letters beyond ASCII in a location are sent encoded, what is
// encoded already as it is; a message names the location as given.
TEST(CurlHttpClient, EncodesWhatALocationMayNotCarry)
{
    TestHttpServer server;
    // served is the decoded path under which the server holds the file, location is what the
    // client is given, and target is what must appear in the request. In UTF-8, č is C4 8D and
    // becomes %C4%8D. The last case guards against encoding twice: a%20b must not turn into
    // a%2520b.
    const struct {
        QString served;
        QString location;
        QString target;
    } cases[] = {
        {QStringLiteral("/nove verzije/Knjige.exe"), QStringLiteral("/nove verzije/Knjige.exe"),
            QStringLiteral("/nove%20verzije/Knjige.exe")},
        {QStringLiteral("/računi/Šifarnik.dll"), QStringLiteral("/računi/Šifarnik.dll?ime=š"),
            QStringLiteral("/ra%C4%8Duni/%C5%A0ifarnik.dll?ime=%C5%A1")},
        {QStringLiteral("/files/a b.zip"), QStringLiteral("/files/a%20b.zip"), QStringLiteral("/files/a%20b.zip")},
    };
    test::TestedHttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        server.setFile(c.served, c.served.toUtf8());
        // Catching inside the loop records the failure under this case's trace and lets the
        // remaining cases run.
        try {
            EXPECT_EQ(test::fetch(client, server.url(c.location)).body, c.served.toUtf8());
        } catch (const HttpError& error) {
            ADD_FAILURE() << error.message().toStdString();
        }
        // last() on an empty list is undefined, so the test has to stop here if no request
        // arrived.
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last().target, c.target);
    }

    // Nothing is registered under this path. The blank and the š must appear unencoded in the
    // message, although the request itself carries them encoded.
    const QString missing = server.url(QStringLiteral("/nema fajla/š.zip"));
    const auto error = test::httpErrorOf([&] { test::fetch(client, missing); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->message(), QStringLiteral("HTTP 404 Not Found: ") + missing);
}

// statusText is the reason phrase expected in the error message, after the number.
struct StatusCase {
    const char* name;
    int status;
    const char* statusText;
};

class CurlErrorStatus : public ::testing::TestWithParam<StatusCase> { };

TEST_P(CurlErrorStatus, RaisesWithStatusAndLocationAndWritesNothing)
{
    const StatusCase& c = GetParam();
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.status = c.status;
    reply.body = "<html>error page</html>";
    server.setReply(QStringLiteral("/error"), reply);
    // For 404 the path is one nobody registered, so the server's own answer for unknown paths is
    // tested and the reply under /error stays unused. The other statuses come from that reply.
    const QString path = c.status == 404 ? QStringLiteral("/missing/update.txt") : QStringLiteral("/error");
    const QString url = server.url(path);

    test::TestedHttpClient client;
    // Passed in from outside so that it can still be inspected after the call has failed.
    QByteArray received;
    const auto error = test::fetchError(client, url, received);

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), c.status);
    // The two-argument arg() fills %2 and %3 in one pass, so a percent sequence inside the URL
    // cannot be taken for a placeholder. For 403 the result is "HTTP 403 Forbidden: " followed by
    // the URL.
    EXPECT_EQ(
        error->message(), QStringLiteral("HTTP %1 %2: %3").arg(c.status).arg(QString::fromUtf8(c.statusText), url));
    EXPECT_TRUE(received.isEmpty()) << "the error page went into the body";
    // One request, also for 500 and 503: the client does not retry by itself.
    EXPECT_EQ(server.requests().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Statuses, CurlErrorStatus,
    ::testing::Values(StatusCase {"UnknownPath", 404, "Not Found"}, StatusCase {"Forbidden", 403, "Forbidden"},
        StatusCase {"ServerError", 500, "Internal Server Error"},
        StatusCase {"Unavailable", 503, "Service Unavailable"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Both redirects carry a body of their own, so a client that wrote every answer into the download
// would be caught by the comparison with the 5000 bytes.
TEST(CurlHttpClient, FollowsARedirectChain)
{
    TestHttpServer server;
    TestHttpServer::Reply first;
    first.status = 302;
    first.location = QStringLiteral("/second"); // relative
    first.body = "moved";
    TestHttpServer::Reply second;
    second.status = 301;
    second.location = server.url(QStringLiteral("/files/final.bin")); // absolute
    second.body = "moved permanently";
    server.setReply(QStringLiteral("/first"), first);
    server.setReply(QStringLiteral("/second"), second);
    const QByteArray content = test::binaryBody(5000);
    server.setFile(QStringLiteral("/files/final.bin"), content);

    test::TestedHttpClient client;
    const test::Fetched fetched = test::fetch(client, server.url(QStringLiteral("/first")));

    EXPECT_EQ(fetched.response.status, 200);
    // The length belongs to the final answer, not to the 5 bytes of "moved" in the first one.
    EXPECT_EQ(fetched.response.contentLength, 5000);
    EXPECT_EQ(fetched.body, content) << "only the final answer's body belongs in the download";
    QStringList paths;
    for (const auto& request : server.requests()) {
        paths << request.path;
    }
    EXPECT_EQ(
        paths, QStringList({QStringLiteral("/first"), QStringLiteral("/second"), QStringLiteral("/files/final.bin")}));
}

// The user knows the address asked for, the server's operator the one that is missing; the error
// therefore has to contain both, while its status is that of the last answer.
TEST(CurlHttpClient, RedirectToAMissingFileNamesBothLocations)
{
    TestHttpServer server;
    TestHttpServer::Reply moved;
    moved.status = 307;
    moved.location = QStringLiteral("/gone");
    server.setReply(QStringLiteral("/start"), moved);

    test::TestedHttpClient client;
    const auto error = test::httpErrorOf([&] { test::fetch(client, server.url(QStringLiteral("/start"))); });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 404);
    EXPECT_TRUE(error->message().contains(server.url(QStringLiteral("/start")))) << error->message().toStdString();
    EXPECT_TRUE(error->message().contains(server.url(QStringLiteral("/gone")))) << error->message().toStdString();
}

TEST(CurlHttpClient, StopsAfterTheRedirectLimit)
{
    TestHttpServer server;
    TestHttpServer::Reply loop;
    loop.status = 302;
    loop.location = QStringLiteral("/loop");
    server.setReply(QStringLiteral("/loop"), loop);

    HttpOptions options;
    // The limit counts redirects followed, not requests: the first request plus three followed
    // redirects makes the 4 requests expected below.
    options.maxRedirects = 3;
    test::TestedHttpClient client(options);
    const auto error = test::httpErrorOf([&] { test::fetch(client, server.url(QStringLiteral("/loop"))); });

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->message().contains(server.url(QStringLiteral("/loop"))));
    EXPECT_EQ(server.requests().size(), 4);
}

// A 302 that leads nowhere must not pass as a success with "nowhere" as its content; it is raised
// like an error status.
TEST(CurlHttpClient, RedirectWithoutLocationIsNoDownload)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.status = 302;
    reply.body = "nowhere";
    server.setReply(QStringLiteral("/nowhere"), reply);

    test::TestedHttpClient client;
    const auto error = test::httpErrorOf([&] { test::fetch(client, server.url(QStringLiteral("/nowhere"))); });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 302);
    EXPECT_TRUE(error->message().startsWith(QStringLiteral("HTTP 302 Found: "))) << error->message().toStdString();
}

// A TCP port that only notes whether anybody connected to it.
class SilentListener {
public:
    // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
    // back. SOCK_NONBLOCK is what lets wasContacted() return at once when nobody has connected.
    SilentListener()
        : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The order matters: each step needs the one before it, and || stops at the first failure.
        // getsockname comes after bind because the port is not chosen until then.
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(m_socket, 4) != 0
            || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no listening socket");
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(m_socket); }
    // Not copyable, since two objects holding the same descriptor would both close it.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }
    bool wasContacted() const
    {
        // The system completes connections into the listen queue without an accept, so one made
        // earlier is still found here, even if the client has closed it since. Each call takes one
        // connection off the queue, so asking again can give a different answer.
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection < 0) {
            return false;
        }
        ::close(connection);
        return true;
    }

private:
    int m_socket;
    int m_port = 0;
};

class CurlForeignRedirect : public ::testing::TestWithParam<const char*> { };

TEST_P(CurlForeignRedirect, IsRefusedWithoutContactingTheTarget)
{
    TestHttpServer server;
    SilentListener target;
    TestHttpServer::Reply reply;
    reply.status = 302;
    // The listener's port is known only at run time and replaces the word PORT. The file location
    // has no such word and stays as it is.
    reply.location = QString::fromUtf8(GetParam()).replace(QStringLiteral("PORT"), QString::number(target.port()));
    server.setReply(QStringLiteral("/redirect"), reply);

    HttpOptions options;
    options.lowSpeedSeconds = 2; // should a foreign client wait for a greeting
    test::TestedHttpClient client(options);
    QByteArray received;
    // The redirect answer itself arrives normally; what must fail is following it.
    const auto error = test::fetchError(client, server.url(QStringLiteral("/redirect")), received);

    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(received.isEmpty());
    // Only the redirecting answer was fetched. Together with the untouched listener this shows
    // that the target was refused before any connection.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_FALSE(target.wasContacted());
}

// The file case cannot touch the listener whatever happens; there the raised error and the empty
// buffer are what prove the refusal.
INSTANTIATE_TEST_SUITE_P(Schemes, CurlForeignRedirect,
    ::testing::Values("file:///etc/hostname", "ftp://127.0.0.1:PORT/file", "ftps://127.0.0.1:PORT/file",
        "dict://127.0.0.1:PORT/word", "gopher://127.0.0.1:PORT/x", "telnet://127.0.0.1:PORT"));

TEST(CurlHttpClient, RefusesAForeignSchemeGivenDirectly)
{
    test::TestedHttpClient client;
    const auto error = test::httpErrorOf([&] { test::fetch(client, QStringLiteral("file:///etc/hostname")); });
    ASSERT_TRUE(error.has_value());
    // Status 0 marks a failure without an HTTP answer, and so the message must not begin with
    // "HTTP" as those for error statuses do.
    EXPECT_EQ(error->status(), 0);
    EXPECT_FALSE(error->message().startsWith(QStringLiteral("HTTP"))) << "the file was read: " << error->what();
    EXPECT_TRUE(error->message().endsWith(QStringLiteral(": file:///etc/hostname"))) << error->message().toStdString();
}

TEST(CurlHttpClient, WaitsForASlowServer)
{
    TestHttpServer server;
    TestHttpServer::Reply reply;
    reply.body = "late";
    // With default options, a silence of 300 ms before the answer must not count as a failure.
    reply.delayMs = 300;
    server.setReply(QStringLiteral("/slow"), reply);

    test::TestedHttpClient client;
    EXPECT_EQ(test::fetch(client, server.url(QStringLiteral("/slow"))).body, QByteArray("late"));
}

struct TextCase {
    const char* name;
    const char* file;
};

class CurlText : public ::testing::TestWithParam<TextCase> { };

// Both files must give the same string, so a leading byte order mark is dropped. The \r\n line
// ends are kept as they came.
TEST_P(CurlText, DecodesUtf8)
{
    TestHttpServer server;
    server.setFile(QStringLiteral("/text"), test::readAll(test::testDataPath(QString::fromUtf8(GetParam().file))));

    test::TestedHttpClient client;
    EXPECT_EQ(client.getText(server.url(QStringLiteral("/text"))),
        QStringLiteral("1 Ažuriranje poslovnog sistema je završeno. ČĆĐŠŽ čćđšž\r\nДруги ред\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Files, CurlText,
    ::testing::Values(
        TextCase {"Plain", "http/serbian-utf8.txt"}, TextCase {"ByteOrderMark", "http/serbian-utf8-bom.txt"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Damaged bytes do not make getText fail: the readable start survives and U+FFFD stands where
// decoding failed.
TEST(CurlHttpClient, GetTextReplacesBrokenUtf8)
{
    TestHttpServer server;
    server.setFile(
        QStringLiteral("/broken"), test::readAll(test::testDataPath(QStringLiteral("http/broken-utf8.txt"))));

    test::TestedHttpClient client;
    const QString text = client.getText(server.url(QStringLiteral("/broken")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("1 ok"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QChar::ReplacementCharacter));
}

// getText returns only a string, so an error status has to be raised; otherwise the caller could
// take an error page for the text.
TEST(CurlHttpClient, GetTextRaisesOnErrorStatus)
{
    TestHttpServer server;
    test::TestedHttpClient client;
    const auto error = test::httpErrorOf([&] { client.getText(server.url(QStringLiteral("/nothing"))); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 404);
}

} // namespace
} // namespace vz
