/*
 * Checks the text work done on a location before a request and the error type a failed one raises;
 * no server is involved. withScheme settles whether a location already names its protocol,
 * encodedLocation makes the result fit to send, and the cases feed each of them literal input and
 * expected output. The two are tested separately, so inputs without a scheme appear in both
 * tables. Strings pass through UTF-8 in both directions, because several cases hold letters
 * outside ASCII.
 */
#include "platform/http/HttpClient.h"
#include "common/QStringPrinter.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

struct SchemeCase {
    const char* location;
    const char* expected;
};

// The fixture has no state of its own; it only gives TEST_P its parameter type.
class WithScheme : public ::testing::TestWithParam<SchemeCase> { };

TEST_P(WithScheme, PrefixesAllButHttpAndHttps)
{
    // The reference stays valid for the whole test: the parameter belongs to the test framework.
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
        // Every other scheme is taken as part of a host name, as the Windows program did.
        SchemeCase {"ftp://127.0.0.1:8080/u.txt", "http://ftp://127.0.0.1:8080/u.txt"},
        SchemeCase {"file:///etc/passwd", "http://file:///etc/passwd"},
        SchemeCase {"httpx://127.0.0.1:8080", "http://httpx://127.0.0.1:8080"},
        SchemeCase {"http:/127.0.0.1:8080", "http://http:/127.0.0.1:8080"},
        SchemeCase {"https:127.0.0.1:8080", "http://https:127.0.0.1:8080"}, SchemeCase {"", "http://"}));

// What curl cannot send is encoded after the host; "%XX" and the rest of
// ASCII stay, so an encoded location (the web log's) goes out unchanged.
TEST(EncodedLocation, EncodesOnlyWhatALocationCannotCarry)
{
    // A percent sign stays only when two hex digits follow, of either case. In "a%2" one digit is
    // missing, so the sign itself becomes "%25" and the result is "a%252".
    const struct {
        const char* location;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:8080/files/knjige", "http://127.0.0.1:8080/files/knjige"},
        {"http://127.0.0.1:8080/nove verzije/a b.exe", "http://127.0.0.1:8080/nove%20verzije/a%20b.exe"},
        {"http://127.0.0.1/računi/Šifarnik.dll", "http://127.0.0.1/ra%C4%8Duni/%C5%A0ifarnik.dll"},
        {"http://127.0.0.1/a%20b.zip", "http://127.0.0.1/a%20b.zip"},
        {"http://127.0.0.1/a%2fb%C5%a1.zip", "http://127.0.0.1/a%2fb%C5%a1.zip"},
        {"http://127.0.0.1/a%20b c.zip", "http://127.0.0.1/a%20b%20c.zip"},
        {"http://127.0.0.1/100%.zip", "http://127.0.0.1/100%25.zip"},
        {"http://127.0.0.1/a%2", "http://127.0.0.1/a%252"},
        {"http://127.0.0.1/a%zz", "http://127.0.0.1/a%25zz"},
        {"http://127.0.0.1/a%", "http://127.0.0.1/a%25"},
        {"http://127.0.0.1/a\tb\x7F", "http://127.0.0.1/a%09b%7F"},
        {"http://127.0.0.1/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=0123abcd",
            "http://127.0.0.1/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=0123abcd"},
        {"http://127.0.0.1/a.zip?ime=š i#deo 1", "http://127.0.0.1/a.zip?ime=%C5%A1%20i#deo%201"},
        {"http://127.0.0.1?x y", "http://127.0.0.1?x%20y"},
        {"http://127.0.0.1/a|b\"<>{}^`\\c", "http://127.0.0.1/a|b\"<>{}^`\\c"},
        {"http://čvor.rs/a b", "http://čvor.rs/a%20b"},
        {"127.0.0.1:8080/a b", "127.0.0.1:8080/a%20b"},
    };
    for (const auto& c : cases) {
        const QString encoded = HttpClient::encodedLocation(QString::fromUtf8(c.location));
        EXPECT_EQ(encoded, QString::fromUtf8(c.expected)) << c.location;
        // Encoding must be repeatable, since a location may already have been through it.
        // "100%.zip" gives "100%25.zip"; on the second pass "%25" is a complete escape and stays.
        EXPECT_EQ(HttpClient::encodedLocation(encoded), encoded) << "encoded twice: " << c.location;
    }
}

TEST(HttpError, CarriesMessageAndStatus)
{
    // The "ž" makes the text differ between encodings, so the check of what() below proves that it
    // holds UTF-8.
    const QString text = QStringLiteral("HTTP 404 Not Found: http://127.0.0.1/ažuriranje");
    const HttpError withStatus(text, 404);
    EXPECT_EQ(withStatus.message(), text);
    EXPECT_EQ(QString::fromUtf8(withStatus.what()), text);
    EXPECT_EQ(withStatus.status(), 404);

    const HttpError withoutAnswer(QStringLiteral("Connection refused"));
    // Zero stands for "no HTTP answer"; callers can tell a refused connection from an error page
    // by it.
    EXPECT_EQ(withoutAnswer.status(), 0);
}

} // namespace
} // namespace vz
