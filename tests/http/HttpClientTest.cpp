#include "platform/http/HttpClient.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

struct SchemeCase {
    const char* location;
    const char* expected;
};

class WithScheme : public ::testing::TestWithParam<SchemeCase> { };

TEST_P(WithScheme, PrefixesAllButHttpAndHttps)
{
    const SchemeCase& c = GetParam();
    EXPECT_EQ(HttpClient::withScheme(QString::fromUtf8(c.location)), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Locations, WithScheme,
    ::testing::Values(SchemeCase {"127.0.0.1:8080/update/update.txt", "http://127.0.0.1:8080/update/update.txt"},
        SchemeCase {"127.0.0.1:8080/update.txt", "http://127.0.0.1:8080/update.txt"},
        SchemeCase {"http://127.0.0.1:8080/u.txt", "http://127.0.0.1:8080/u.txt"},
        SchemeCase {"HTTP://EXAMPLE.COM/U.TXT", "HTTP://EXAMPLE.COM/U.TXT"},
        SchemeCase {"hTtP://127.0.0.1:8080/", "hTtP://127.0.0.1:8080/"},
        SchemeCase {"https://127.0.0.1:8080/u.txt", "https://127.0.0.1:8080/u.txt"},
        SchemeCase {"HTTPS://127.0.0.1:8080/u.txt", "HTTPS://127.0.0.1:8080/u.txt"},
        // Every other scheme is taken as part of a host name, as the original did.
        SchemeCase {"ftp://127.0.0.1:8080/u.txt", "http://ftp://127.0.0.1:8080/u.txt"},
        SchemeCase {"file:///etc/passwd", "http://file:///etc/passwd"},
        SchemeCase {"httpx://127.0.0.1:8080", "http://httpx://127.0.0.1:8080"},
        SchemeCase {"http:/127.0.0.1:8080", "http://http:/127.0.0.1:8080"},
        SchemeCase {"https:127.0.0.1:8080", "http://https:127.0.0.1:8080"}, SchemeCase {"", "http://"}));

TEST(HttpError, CarriesMessageAndStatus)
{
    const QString text = QStringLiteral("HTTP 404 Not Found: http://127.0.0.1/ažuriranje");
    const HttpError withStatus(text, 404);
    EXPECT_EQ(withStatus.message(), text);
    EXPECT_EQ(QString::fromUtf8(withStatus.what()), text);
    EXPECT_EQ(withStatus.status(), 404);

    const HttpError withoutAnswer(QStringLiteral("Connection refused"));
    EXPECT_EQ(withoutAnswer.status(), 0);
}

} // namespace
} // namespace vz
