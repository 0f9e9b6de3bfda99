#include "common/QStringPrinter.h"
#include "common/http/TestHttpServer.h"
#include "common/http/TestedHttpClient.h"
#include "http/HttpTestSupport.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

using test::TestHttpServer;
using test::TestHttpsServer;

// The options hold only the path of the certificate, so the server has to stay alive while a
// client uses them.
HttpOptions trusting(const TestHttpsServer& server)
{
    HttpOptions options;
    options.caBundlePath = server.certificatePath();
    return options;
}

TEST(Https, LocationIsKeptAndFetchedOverTls)
{
    TestHttpsServer server;
    const QByteArray content = test::binaryBody(40000);
    server.setFile(QStringLiteral("/update/update.txt"), content);
    const QString location = server.url(QStringLiteral("/update/update.txt"));
    ASSERT_TRUE(location.startsWith(QStringLiteral("https://127.0.0.1:")));

    test::TestedHttpClient client(trusting(server));
    const test::Fetched fetched = test::fetch(client, HttpClient::withScheme(location));

    EXPECT_EQ(HttpClient::withScheme(location), location);
    EXPECT_EQ(fetched.response.status, 200);
    EXPECT_EQ(fetched.response.contentLength, content.size());
    EXPECT_EQ(fetched.body, content);
    EXPECT_EQ(server.requestsFor(QStringLiteral("/update/update.txt")).size(), 1);
}

TEST(Https, ErrorStatusOverTls)
{
    TestHttpsServer server;
    test::TestedHttpClient client(trusting(server));
    const auto error = test::httpErrorOf([&] { client.getText(server.url(QStringLiteral("/missing"))); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 404);
}

TEST(Https, UntrustedCertificateIsRefused)
{
    TestHttpsServer server;
    server.setFile(QStringLiteral("/f"), "secret");

    test::TestedHttpClient client; // the system's store only: it does not know the test certificate
    const auto error = test::httpErrorOf([&] { test::fetch(client, server.url(QStringLiteral("/f"))); });

    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->status(), 0);
    EXPECT_TRUE(error->message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << error->message().toStdString();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(Https, IsNeverDowngradedToPlainHttp)
{
    TestHttpServer plain;
    plain.setFile(QStringLiteral("/f"), "plain");
    QString httpsLocation = plain.url(QStringLiteral("/f"));
    httpsLocation.replace(0, 4, QStringLiteral("https"));

    test::TestedHttpClient client;
    const auto error = test::httpErrorOf([&] { test::fetch(client, httpsLocation); });

    ASSERT_TRUE(error.has_value()) << "an https location was fetched without TLS";
    EXPECT_EQ(error->status(), 0);
    EXPECT_TRUE(plain.requests().isEmpty()) << "a plain request reached the server";
}

TEST(Https, PlainRedirectToTlsIsFollowed)
{
    TestHttpsServer secure;
    secure.setFile(QStringLiteral("/module.exe"), "module");
    TestHttpServer plain;
    TestHttpServer::Reply moved;
    moved.status = 301;
    moved.location = secure.url(QStringLiteral("/module.exe"));
    plain.setReply(QStringLiteral("/module.exe"), moved);

    test::TestedHttpClient client(trusting(secure));
    const test::Fetched fetched = test::fetch(client, plain.url(QStringLiteral("/module.exe")));

    EXPECT_EQ(fetched.body, QByteArray("module"));
    EXPECT_EQ(fetched.response.contentLength, 6);
}

} // namespace
} // namespace vz
