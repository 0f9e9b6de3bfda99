/*
 * Tests the reporting of update stages to a script on the web server, from building the address to
 * the order in which reports arrive. A report reads the location and the customer identification
 * from a source, becomes a GET with the text and its digest, and counts as delivered when the
 * answer starts with a digit. Most tests send through a local HTTP server with counted clients and
 * recorded pauses, so retries cost no time. Others keep one log alive to check its queue, where
 * posted reports may be dropped and waited-for ones may not. The last fixture reads the parameters
 * from a real database.
 */
#include "logging/RemoteLog.h"

#include "common/TestHelpers.h"
#include "common/db/TestDatabase.h"
#include "common/http/HeldAnswer.h"
#include "common/http/TestHttpServer.h"
#include "config/DM.h"
#include "config/Parameters.h"
#include "platform/QSettingsStore.h"
#include "platform/http/PlainHttpClient.h"
#include "support/MessageDigest5.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vz {
namespace {

using test::TestHttpServer;

// Where a location ending in /update/update.txt leads once the folder is exchanged, so replies
// must be registered under this path.
QString scriptPath()
{
    return QStringLiteral("/logs/writelogfile.php");
}

// Digest by Qt's own MD5, independent of ours.
QString qtMd5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// A dropAfterBytes of -1 sends the whole body, 0 cuts the connection before the first body byte
// and 3 after the third.
TestHttpServer::Reply reply(
    int status, const QByteArray& body, qint64 dropAfterBytes = -1, bool withContentLength = true)
{
    TestHttpServer::Reply r;
    r.status = status;
    r.body = body;
    r.dropAfterBytes = dropAfterBytes;
    r.withContentLength = withContentLength;
    return r;
}

// Stands in for the stored parameters and counts the reads, so a test can change a value between
// two reports and see whether it was fetched again.
class FixedSource final : public RemoteLogSource {
public:
    QString ReadUpdateFileUrl() override
    {
        ++urlReads;
        return url;
    }
    QString ReadCustomerId() override
    {
        ++customerIdReads;
        return customerId;
    }

    QString url;
    QString customerId;
    int urlReads = 0;
    int customerIdReads = 0;
};

// The real client, counted so that tests can see when clients are made and released.
class CountedClient final : public HttpClient {
public:
    // The counter is held by reference and must outlive the client.
    CountedClient(const HttpOptions& options, int& alive)
        : m_client(options)
        , m_alive(alive)
    {
        ++m_alive;
    }
    ~CountedClient() override { --m_alive; }
    // A copy would lower the counter in its destructor without ever having raised it.
    CountedClient(const CountedClient&) = delete;
    CountedClient& operator=(const CountedClient&) = delete;

    HttpResponse get(const QString& url, QIODevice& body, const HttpProgress& progress) override
    {
        return m_client.get(url, body, progress);
    }
    QString getText(const QString& url) override { return m_client.getText(url); }

private:
    PlainHttpClient m_client;
    int& m_alive;
};

// A loopback port that refuses connections: bound, never listening, held
// until the object goes so that nobody else takes it meanwhile.
class RefusingPort {
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in the address is still 0, so bind lets the system pick a free one and
        // getsockname reads back which it was. The checks run left to right, so a failed socket
        // call never reaches bind.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("no loopback port");
        }
        // The socket call delivers the port in network byte order, while the address text needs
        // the host's.
        m_port = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(m_fd); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class RemoteLogTest : public ::testing::Test {
protected:
    void SetUp() override { source.url = server.baseUrl() + QStringLiteral("/update/update.txt"); }

    // Builds a new log for each report and destroys it before returning, so the counters read
    // afterwards show the state with the log gone. Tests about the queue need several reports in
    // one log and build their own.
    bool send(const QString& message)
    {
        RemoteLog log(
            source,
            [this]() -> std::unique_ptr<HttpClient> {
                ++clientsMade;
                // The options are read when the client is made, so a test may still change them
                // after the fixture is set up.
                return std::make_unique<CountedClient>(options, clientsAlive);
            },
            [this](int ms) { sleeps.push_back(ms); });
        // Waits for the outcome: true only if the script acknowledged the report.
        return log.SendRemoteLog(message);
    }

    TestHttpServer server;
    FixedSource source;
    HttpOptions options;
    // The pauses asked for, in order. They are only noted down, which keeps the retry tests fast.
    std::vector<int> sleeps;
    int clientsMade = 0;
    int clientsAlive = 0;
};

// The first update/update.txt is exchanged for logs/ and the script's name is appended to whatever
// remains. With the text in the address twice, the second stays:
// a/update/update.txt/update/update.txt gives a/logs//update/update.txtwritelogfile.php. The match
// is case-sensitive, and without a match the name simply follows the location, so a folder needs
// its closing slash.
TEST(RemoteLogAddress, ScriptFolderReplacesTheFirstUpdateFileOnly)
{
    const struct {
        QString url;
        QString script;
    } cases[] = {
        {QStringLiteral("http://h/update/update.txt"), QStringLiteral("http://h/logs/writelogfile.php")},
        {QStringLiteral("http://h/a/update/update.txt/update/update.txt"),
            QStringLiteral("http://h/a/logs//update/update.txtwritelogfile.php")},
        {QStringLiteral("http://h/Update/Update.txt"), QStringLiteral("http://h/Update/Update.txtwritelogfile.php")},
        {QStringLiteral("http://h/update/UPDATE.TXT"), QStringLiteral("http://h/update/UPDATE.TXTwritelogfile.php")},
        {QStringLiteral("http://h/upd/"), QStringLiteral("http://h/upd/writelogfile.php")},
        {QStringLiteral("http://h/x/update/update.txt.bak"), QStringLiteral("http://h/x/logs/.bakwritelogfile.php")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteLog::scriptAddress(c.url), c.script) << c.url.toStdString();
    }
}

// The digest covers the identification in brackets, a blank and the message, and nothing of the
// location. The four cases with identification 7 therefore share one digest although their
// addresses differ.
TEST(RemoteLogAddress, WholeAddressOfTheExamples)
{
    const struct {
        QString url;
        QString customerId;
        QString message;
        QString address;
    } cases[] = {
        {QStringLiteral("http://h/update/update.txt"), QStringLiteral("7"), QStringLiteral("New version: end"),
            QStringLiteral(
                "http://h/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=f3b6e322eae8da3e2794e7ce1ea8443e")},
        {QStringLiteral("http://h/update/update.txt"), QString(), QStringLiteral("New version: db update"),
            QStringLiteral("http://h/logs/writelogfile.php?txt=[]%20New%20version:%20db%20update&mid="
                           "12bf61aeb66e3b2d13ed6a29bbdbb7f9")},
        // A blank in the configured location is escaped too.
        {QStringLiteral("http://h/moj folder/update/update.txt"), QStringLiteral("7"),
            QStringLiteral("New version: end"),
            QStringLiteral("http://h/moj%20folder/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid="
                           "f3b6e322eae8da3e2794e7ce1ea8443e")},
        // No scheme: plain HTTP; https is kept.
        {QStringLiteral("h/update/update.txt"), QStringLiteral("7"), QStringLiteral("New version: end"),
            QStringLiteral(
                "http://h/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=f3b6e322eae8da3e2794e7ce1ea8443e")},
        {QStringLiteral("https://h/update/update.txt"), QStringLiteral("7"), QStringLiteral("New version: end"),
            QStringLiteral(
                "https://h/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=f3b6e322eae8da3e2794e7ce1ea8443e")},
        // Query characters in the identification and the message are escaped; the digest is of the raw text.
        {QStringLiteral("http://h/update/update.txt"), QStringLiteral("Kupac & Sinovi #1"),
            QStringLiteral("Ažurirano: šđčćž ŠĐČĆŽ\r\n100% + 5 = a&b#c"),
            QStringLiteral(
                "http://h/logs/writelogfile.php?txt=[Kupac%20%26%20Sinovi%20%231]%20A%C5%BEurirano:%20%C5%A1%C4%91"
                "%C4%8D%C4%87%C5%BE%20%C5%A0%C4%90%C4%8C%C4%86%C5%BD%0D%0A100%25%20%2B%205%20%3D%20a%26b%23c"
                "&mid=68d4f9c8c14694bd67f182f983628f76")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteLog::reportAddress(c.url, c.customerId, c.message), c.address) << c.url.toStdString();
    }
}

// Escaping works on the UTF-8 bytes: a control character, a blank, DEL and anything beyond ASCII
// become %XX, so the euro sign turns into three groups. Of the printable characters only those
// with a meaning in a query are escaped, here & # + % = and ?. The percent sign has to be among
// them: %20 in a message goes out as %2520, or the script would read a blank.
TEST(RemoteLogAddress, EscapingKeepsPlainAsciiAndEncodesTheRest)
{
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("[7] New version: end"), QStringLiteral("[7]%20New%20version:%20end")},
        {QStringLiteral("a&b#c+d%e=f?g"), QStringLiteral("a%26b%23c%2Bd%25e%3Df%3Fg")},
        {QStringLiteral("%20"), QStringLiteral("%2520")},
        {QStringLiteral("[]:/@!$'()*,;~_.-\"<>{}|\\^`"), QStringLiteral("[]:/@!$'()*,;~_.-\"<>{}|\\^`")},
        {QStringLiteral("š\r\n"), QStringLiteral("%C5%A1%0D%0A")},
        {QStringLiteral("\t\x7f"), QStringLiteral("%09%7F")},
        {QString(QChar(0)), QStringLiteral("%00")},
        {QStringLiteral("€"), QStringLiteral("%E2%82%AC")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteLog::escapeQueryText(c.text), c.escaped) << c.text.toStdString();
    }
}

// Only the first character counts, and it must be one of the ASCII digits 0 to 9. A digit test
// that covers all of Unicode would also accept the last two characters in the table. The value
// does not matter, so an answer of 0 acknowledges as well.
TEST(RemoteLogAddress, OnlyALeadingDecimalDigitAcknowledges)
{
    const struct {
        QString answer;
        bool acknowledged;
    } cases[] = {
        {QStringLiteral("1"), true}, {QStringLiteral("0"), true}, {QStringLiteral("9 zapisano"), true},
        {QStringLiteral("OK"), false}, {QStringLiteral("-1"), false}, {QString(), false}, {QStringLiteral(" 1"), false},
        {QStringLiteral("\n1"), false}, {QStringLiteral("١"), false}, // Arabic-Indic digit one
        {QStringLiteral("１"), false}, // full-width digit one
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoteLog::isAcknowledged(c.answer), c.acknowledged) << c.answer.toStdString();
    }
}

// These digests were made outside the program, so an error in our own MD5 cannot hide. An empty
// text has a digest too, and CR LF goes in unchanged.
TEST(RemoteLogAddress, DigestIsLowerCaseHexOfTheUtf8Text)
{
    const struct {
        QString text;
        QString digest; // md5sum of the UTF-8 bytes
    } cases[] = {
        {QString(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")},
        {QStringLiteral("[7] New version: end"), QStringLiteral("f3b6e322eae8da3e2794e7ce1ea8443e")},
        {QStringLiteral("[] New version: db update"), QStringLiteral("12bf61aeb66e3b2d13ed6a29bbdbb7f9")},
        {QStringLiteral("[Kupac & Sinovi #1] Ažurirano: šđčćž ŠĐČĆŽ\r\n100% + 5 = a&b#c"),
            QStringLiteral("68d4f9c8c14694bd67f182f983628f76")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetTextDigest(c.text), c.digest) << c.text.toStdString();
    }
}

TEST_F(RemoteLogTest, ExamplesArriveWithTheExactTarget)
{
    const struct {
        QString customerId;
        QString message;
        QString target;
    } cases[] = {
        {QStringLiteral("7"), QStringLiteral("New version: end"),
            QStringLiteral(
                "/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=f3b6e322eae8da3e2794e7ce1ea8443e")},
        {QString(), QStringLiteral("New version: db update"),
            QStringLiteral(
                "/logs/writelogfile.php?txt=[]%20New%20version:%20db%20update&mid=12bf61aeb66e3b2d13ed6a29bbdbb7f9")},
    };
    server.setFile(scriptPath(), "1");
    for (const auto& c : cases) {
        source.customerId = c.customerId;
        EXPECT_TRUE(send(c.message));
    }
    const QList<TestHttpServer::Request> requests = server.requests();
    // The loop below indexes both requests, so a wrong count has to stop the test here.
    ASSERT_EQ(requests.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The target is the raw text from the request line, whereas the query value further down
        // is already decoded. Checking both shows that the escaping is exact and can be undone.
        EXPECT_EQ(requests[i].target, cases[i].target);
        EXPECT_EQ(requests[i].path, scriptPath());
        EXPECT_EQ(requests[i].query.value(QStringLiteral("txt")),
            RemoteLog::ReportText(cases[i].customerId, cases[i].message));
    }
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(RemoteLogTest, BlankInTheConfiguredLocationIsSentEscaped)
{
    source.url = server.baseUrl() + QStringLiteral("/moj folder/update/update.txt");
    // The server looks files up by the decoded path, so the blank is written plainly here while
    // the raw target must show %20.
    server.setFile(QStringLiteral("/moj folder/logs/writelogfile.php"), "1");
    EXPECT_TRUE(send(QStringLiteral("New version: end")));
    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].target.startsWith(QStringLiteral("/moj%20folder/logs/writelogfile.php?txt=[]%20New")))
        << requests[0].target.toStdString();
}

// An answer with a good status that does not acknowledge is asked for again, up to three requests
// in all, with a pause after each one, the last included. An error status or a broken transfer
// ends the report after one request and without a pause.
TEST_F(RemoteLogTest, AnswersDecideHowManyRequestsAreMade)
{
    const std::vector<int> allPauses {RemoteLog::RetryPauseMs, RemoteLog::RetryPauseMs, RemoteLog::RetryPauseMs};
    const struct {
        const char* name = nullptr;
        TestHttpServer::Reply reply;
        bool result = false;
        int requests = 0;
        std::vector<int> pauses;
    } cases[] = {
        {"answer 1", reply(200, "1"), true, 1, {}},
        {"answer 0", reply(200, "0"), true, 1, {}},
        {"digit and more text", reply(200, "7 zapisano"), true, 1, {}},
        {"answer 1 without Content-Length", reply(200, "1", -1, false), true, 1, {}},
        {"answer OK", reply(200, "OK"), false, 3, allPauses},
        {"answer -1", reply(200, "-1"), false, 3, allPauses},
        {"empty answer", reply(200, ""), false, 3, allPauses},
        {"blank before the digit", reply(200, " 1"), false, 3, allPauses},
        {"status 404", reply(404, "1"), false, 1, {}},
        {"status 500", reply(500, "1"), false, 1, {}},
        {"connection dropped", reply(200, "1111111111", 0), false, 1, {}},
        {"connection dropped mid-body", reply(200, "1111111111", 3), false, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server for each case starts its request list from nothing, so the counts need no
        // subtraction.
        TestHttpServer caseServer;
        source.url = caseServer.baseUrl() + QStringLiteral("/update/update.txt");
        // The body does not rescue a failed request: status 404 with an answer of 1 is refused,
        // and so is a body cut after three of its ten bytes, although a digit had arrived.
        caseServer.setReply(scriptPath(), c.reply);
        // The fixture's list is shared by all cases of the loop and would otherwise still hold the
        // pauses of the one before.
        sleeps.clear();
        EXPECT_EQ(send(QStringLiteral("New version: files download")), c.result);
        EXPECT_EQ(caseServer.requestsFor(scriptPath()).size(), c.requests);
        EXPECT_EQ(sleeps, c.pauses);
        EXPECT_EQ(clientsAlive, 0);
    }
}

// The status and body at the end of the redirect decide, by the same rules as for a direct answer.
// A retry starts again from the script's own address, so three attempts mean three requests to
// each of the two paths.
TEST_F(RemoteLogTest, RedirectsAreFollowedAndTheirEndDecides)
{
    const struct {
        const char* name = nullptr;
        TestHttpServer::Reply end;
        bool result = false;
        int endRequests = 0;
    } cases[] = {
        {"acknowledged", reply(200, "1"), true, 1},
        {"not acknowledged", reply(200, "OK"), false, 3},
        {"error status", reply(404, "1"), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpServer caseServer;
        source.url = caseServer.baseUrl() + QStringLiteral("/update/update.txt");
        TestHttpServer::Reply moved = reply(302, {});
        moved.location = caseServer.baseUrl() + QStringLiteral("/moved");
        caseServer.setReply(scriptPath(), moved);
        caseServer.setReply(QStringLiteral("/moved"), c.end);
        EXPECT_EQ(send(QStringLiteral("New version: end")), c.result);
        EXPECT_EQ(caseServer.requestsFor(scriptPath()).size(), c.endRequests);
        EXPECT_EQ(caseServer.requestsFor(QStringLiteral("/moved")).size(), c.endRequests);
    }
}

TEST_F(RemoteLogTest, AcknowledgementAfterTwoRefusalsEndsTheReport)
{
    int calls = 0;
    server.setHandler(scriptPath(), [&calls](const TestHttpServer::Request&) {
        TestHttpServer::Reply reply;
        // The first two calls answer OK and the third answers 1, so the report ends on its last
        // permitted attempt.
        reply.body = ++calls < 3 ? QByteArray("OK") : QByteArray("1");
        return reply;
    });
    EXPECT_TRUE(send(QStringLiteral("New version: db update")));
    EXPECT_EQ(server.requestsFor(scriptPath()).size(), 3);
    // Two pauses, not three: the acknowledged request has none after it.
    EXPECT_EQ(sleeps, (std::vector<int> {RemoteLog::RetryPauseMs, RemoteLog::RetryPauseMs}));
}

TEST_F(RemoteLogTest, ServerThatIsNotThereEndsTheReportAtOnce)
{
    // Must live until the report has been tried, because its destructor gives the port back.
    const RefusingPort port;
    source.url = QStringLiteral("http://127.0.0.1:%1/update/update.txt").arg(port.port());
    EXPECT_FALSE(send(QStringLiteral("New version: end")));
    EXPECT_TRUE(sleeps.empty());
    // One client was made and no pause asked for, so a refused connection is treated as final and
    // not tried again.
    EXPECT_EQ(clientsMade, 1);
    EXPECT_EQ(clientsAlive, 0);
}

TEST_F(RemoteLogTest, StalledAnswerCountsAsAFailedRequest)
{
    options.lowSpeedSeconds = 1;
    // Silent for longer than the client's limit before it answers at all.
    TestHttpServer::Reply stalled = reply(200, "1");
    // Three seconds of silence against a limit of one leaves a wide margin, so the outcome does
    // not hang on exact timing.
    stalled.delayMs = 3000;
    server.setReply(scriptPath(), stalled);
    EXPECT_FALSE(send(QStringLiteral("New version: end")));
    // The server counts the request on arrival, so it is there even though the client gave up on
    // the answer.
    EXPECT_EQ(server.requestsFor(scriptPath()).size(), 1);
    EXPECT_TRUE(sleeps.empty());
}

// A script that answers late: a report posted from the window's thread
// returns at once and the thread's timer goes on; the reports reach the script
// in the order they were handed in, a waiting one after the posted ones.
TEST_F(RemoteLogTest, PostedReportsNeverWaitAndKeepTheirOrder)
{
    TestHttpServer::Reply late = reply(200, "1");
    late.delayMs = 1000;
    server.setReply(scriptPath(), late);
    // One log for all three reports, since they share a queue only within the same object.
    RemoteLog log(
        source, [this] { return std::make_unique<CountedClient>(options, clientsAlive); },
        [this](int ms) { sleeps.push_back(ms); });
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start();

    log.postRemoteLog(QStringLiteral("New version: first"));
    log.postRemoteLog(QStringLiteral("New version: second"));
    // The second cannot have arrived unless posting waited for the first answer.
    EXPECT_LT(server.requestsFor(scriptPath()).size(), 2) << "posting waited for the script";
    QElapsedTimer spun;
    spun.start();
    // Runs the event loop until the timer has fired twice. Each round waits 50 ms at most, and the
    // limit of ten seconds makes a blocked thread fail the test instead of hanging it.
    while (ticks < 2 && spun.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_GE(ticks, 2);
    // Returns only once its own report is answered. As reports go out one after another, the two
    // posted earlier have then arrived as well, and the list below is complete.
    EXPECT_TRUE(log.SendRemoteLog(QStringLiteral("New version: third")));

    const auto sent = server.requestsFor(scriptPath());
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[0].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("first")));
    EXPECT_TRUE(sent[1].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("second")));
    EXPECT_TRUE(sent[2].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("third")));
    EXPECT_EQ(clientsAlive, 0);
    EXPECT_TRUE(sleeps.empty());
}

// The posted reports are bounded: with the script slow, posted reports beyond
// the bound are dropped, those within it still arrive, a waited-for report is
// never dropped, and the ones pending when the log ends are delivered before
// it is gone.
TEST_F(RemoteLogTest, PendingReportsAreBoundedAndDeliveredAtTheEnd)
{
    TestHttpServer::Reply late = reply(200, "1");
    late.delayMs = 300;
    // The delay keeps the first report under way while the next ones are handed in, so the queue
    // is really full when the third is posted.
    server.setReply(scriptPath(), late);
    {
        // The last argument is the bound, here two reports. The one being sent counts towards it,
        // so the first and second fill the queue and the third is turned away.
        RemoteLog log(
            source, [this] { return std::make_unique<CountedClient>(options, clientsAlive); },
            [this](int ms) { sleeps.push_back(ms); }, 2);
        log.postRemoteLog(QStringLiteral("New version: first"));
        log.postRemoteLog(QStringLiteral("New version: second"));
        log.postRemoteLog(QStringLiteral("New version: dropped"));
        // Goes in beyond the bound and waits its turn. When it returns, the two ahead of it are
        // done, so there is room again for the report posted next.
        EXPECT_TRUE(log.SendRemoteLog(QStringLiteral("New version: waited for")));
        log.postRemoteLog(QStringLiteral("New version: pending at the end"));
    }
    // Read after the block, when the log's destructor has delivered the last report. Five were
    // handed in and four arrive.
    const auto sent = server.requestsFor(scriptPath());
    ASSERT_EQ(sent.size(), 4);
    EXPECT_TRUE(sent[0].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("first")));
    EXPECT_TRUE(sent[1].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("second")));
    EXPECT_TRUE(sent[2].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("waited for")));
    EXPECT_TRUE(sent[3].query.value(QStringLiteral("txt")).endsWith(QStringLiteral("at the end")));
    EXPECT_EQ(clientsAlive, 0);
}

// A program that ends while the script stalls: the reports pending then are
// delivered as long as the end budget lasts and dropped after it, instead of
// each waiting out its time-out with the window already gone; with time to
// spare every one is delivered, in order.
TEST(RemoteLogQueue, ReportsPendingAtTheEndAreDeliveredOnlyWithinTheEndBudget)
{
    // Twenty jobs of 150 ms need about 3000 ms and cannot fit into 300, while twenty of 5 ms need
    // about 100 and fit easily into 20 seconds.
    struct Case {
        const char* what;
        std::chrono::milliseconds budget;
        int eachMs;
        bool all;
    };
    const Case cases[] = {
        {"stalled script", std::chrono::milliseconds(300), 150, false},
        {"prompt script", std::chrono::milliseconds(20'000), 5, true},
    };
    constexpr int Posted = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The jobs run on the queue's thread and use the mutex and the vector by reference. Both
        // are declared outside the block so that they outlive the queue.
        std::mutex mutex;
        std::vector<int> delivered;
        {
            RemoteLogQueue queue(RemoteLogQueue::DefaultCapacity, c.budget);
            for (int i = 0; i < Posted; ++i) {
                // The number is captured by value, because the loop variable has moved on by the
                // time the job runs. The capacity must hold all twenty jobs, or accepted would be
                // false here.
                ASSERT_TRUE(queue
                                .post([&, i] {
                                    std::this_thread::sleep_for(std::chrono::milliseconds(c.eachMs));
                                    const std::lock_guard lock(mutex);
                                    delivered.push_back(i);
                                })
                                .accepted);
            }
        }
        // The queue is gone by now and no job can be running, so the vector is read without the
        // lock. Even with the short budget at least one job must have been delivered.
        ASSERT_FALSE(delivered.empty());
        EXPECT_EQ(delivered.size() == Posted, c.all) << delivered.size() << " delivered";
        // What was delivered must be 0, 1, 2 and so on without a gap: running out of time may cut
        // off the tail but never skip a job in the middle.
        for (std::size_t i = 0; i < delivered.size(); ++i) {
            EXPECT_EQ(delivered[i], static_cast<int>(i));
        }
    }
}

// The decoded report texts in the order the server received them.
std::vector<QString> sentTexts(const TestHttpServer& server)
{
    std::vector<QString> texts;
    for (const TestHttpServer::Request& request : server.requestsFor(scriptPath())) {
        texts.push_back(request.query.value(QStringLiteral("txt")));
    }
    return texts;
}

// The check's reports fill the queue while the script stalls; the run's own
// reports, which the server reads as one sequence, then wait their turn
// instead of being dropped, and reach the script in the order they were made.
TEST_F(RemoteLogTest, TheRunsReportsWaitBehindAFullQueueAndNoneIsLost)
{
    // Holds back the script's answer until release is called, so the queue stays full for as long
    // as the test needs.
    test::HeldAnswer script(server, scriptPath(), "1");
    source.customerId = QStringLiteral("7");
    std::vector<std::pair<QString, TLogKind>> notices;
    {
        RemoteLog log(
            source, [this] { return std::make_unique<CountedClient>(options, clientsAlive); },
            [this](int ms) { sleeps.push_back(ms); }, 2);
        // Collects the messages meant for the program's own log. They are read straight after
        // posting, so the notice has to come before postRemoteLog returns.
        log.setDropNotice([&notices](const QString& text, TLogKind kind) { notices.push_back({text, kind}); });
        log.postRemoteLog(QStringLiteral("check 1"));
        // From here the first report is known to be under way. Together with the second it fills
        // the bound of two, so the third and fourth are certain to be dropped.
        ASSERT_TRUE(script.waitForRequest());
        log.postRemoteLog(QStringLiteral("check 2"));
        log.postRemoteLog(QStringLiteral("check 3, dropped"));
        log.postRemoteLog(QStringLiteral("check 4, dropped"));
        // Dropped while the queue stays full: said once, not once per report.
        EXPECT_EQ(notices,
            (std::vector<std::pair<QString, TLogKind>> {
                {QStringLiteral("Web log ne prima izveštaje: 2 izveštaja provere čeka na slanje; novi izveštaji "
                                "provere se ne šalju dok se red ne isprazni."),
                    TLogKind::lkError}}));

        // The run's thread, as in the program, while the queue is still full.
        std::vector<bool> acknowledged;
        // SendRemoteLog blocks while the answer is held, so it needs a thread of its own; on this
        // one, release would never be reached.
        std::thread run([&log, &acknowledged] {
            for (const char* stage : {"New version: start - system check", "New version: files download"}) {
                acknowledged.push_back(log.SendRemoteLog(QString::fromLatin1(stage)));
            }
        });
        // Time for the run's first report to be handed in while the queue is
        // full (the fault dropped it there at once); the outcome is asserted,
        // never the time.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        script.release();
        // The results may be read only after the join, which also makes sure that the thread is
        // finished with the log before the block destroys it.
        run.join();
        EXPECT_EQ(acknowledged, (std::vector<bool> {true, true}));

        // Room again: the next posted report goes, with the count of those that did not.
        log.postRemoteLog(QStringLiteral("check 5"));
        // Asserted because the next lines take the last notice, which would otherwise still be the
        // first one.
        ASSERT_EQ(notices.size(), 2U);
        // The count covers the dropped third and fourth check reports. Being told that the queue
        // accepts reports again is information, not an error.
        EXPECT_EQ(notices.back().first, QStringLiteral("Web log ponovo prima izveštaje provere; nije poslato: 2."));
        EXPECT_EQ(notices.back().second, TLogKind::lkInfo);
    }
    // The log has ended, so the fifth check report is delivered too. The run's two reports come
    // after the checks queued before them and ahead of the later one.
    const std::vector<QString> expected {QStringLiteral("[7] check 1"), QStringLiteral("[7] check 2"),
        QStringLiteral("[7] New version: start - system check"), QStringLiteral("[7] New version: files download"),
        QStringLiteral("[7] check 5")};
    EXPECT_EQ(sentTexts(server), expected);
    EXPECT_EQ(clientsAlive, 0);
}

TEST_F(RemoteLogTest, NoStoredLocationSendsNothing)
{
    server.setFile(scriptPath(), "1");
    source.url.clear();
    source.customerId = QStringLiteral("7");
    EXPECT_FALSE(send(QStringLiteral("New version: end")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(clientsMade, 0);
    // The location is looked at first: when it is empty, neither the identification is read nor a
    // client made.
    EXPECT_EQ(source.customerIdReads, 0);
}

TEST_F(RemoteLogTest, ParametersAreReadAndAClientMadeForEveryReport)
{
    server.setFile(scriptPath(), "1");
    source.customerId = QStringLiteral("7");
    EXPECT_TRUE(send(QStringLiteral("New version: start - system check")));
    // Changed between the two reports, so a remembered identification would show up as a second
    // [7] below.
    source.customerId = QStringLiteral("8");
    EXPECT_TRUE(send(QStringLiteral("New version: files download")));

    EXPECT_EQ(source.urlReads, 2);
    EXPECT_EQ(source.customerIdReads, 2);
    EXPECT_EQ(clientsMade, 2);
    EXPECT_EQ(clientsAlive, 0) << "each report releases its client";
    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].query.value(QStringLiteral("txt")), QStringLiteral("[7] New version: start - system check"));
    EXPECT_EQ(requests[1].query.value(QStringLiteral("txt")), QStringLiteral("[8] New version: files download"));
}

// Texts that could be taken for part of the request itself: separators, ready-made escapes and
// whole request lines. An identification such as a=b&txt=... must stay one value, and CR LF must
// not end the request line.
TEST_F(RemoteLogTest, TextWithQueryCharactersArrivesIntact)
{
    const struct {
        QString customerId;
        QString message;
    } cases[] = {
        {QStringLiteral("Kupac & Sinovi #1"), QStringLiteral("Ažurirano: šđčćž ŠĐČĆŽ\r\n100% + 5 = a&b#c")},
        {QStringLiteral("a=b&txt=lažno&mid=0"), QStringLiteral("New version: end")},
        {QStringLiteral("%41%"), QStringLiteral("+ plus%2B i & #fragment ?q=1")},
        {QStringLiteral("  "), QStringLiteral("\r\nGET / HTTP/1.1\r\nHost: x\r\n\r\n")},
        {QString(), QStringLiteral("New version: updated modulid: 14, new version: 2.1.0.7")},
    };
    server.setFile(scriptPath(), "1");
    for (const auto& c : cases) {
        source.customerId = c.customerId;
        EXPECT_TRUE(send(c.message)) << c.message.toStdString();
    }
    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const TestHttpServer::Request& request = requests[i];
        // Put together by hand and not with ReportText, so the check does not depend on the code
        // it tests.
        const QString text = QStringLiteral("[") + cases[i].customerId + QStringLiteral("] ") + cases[i].message;
        SCOPED_TRACE(request.target.toStdString());
        EXPECT_EQ(request.path, scriptPath());
        // Exactly two parameters: an ampersand that got through unescaped would add a key or split
        // a value.
        EXPECT_EQ(request.query.keys(), (QStringList {QStringLiteral("mid"), QStringLiteral("txt")}));
        EXPECT_EQ(request.query.value(QStringLiteral("txt")), text);
        // The digest is compared with Qt's, taken over the decoded text, as the script would have
        // to do it.
        EXPECT_EQ(request.query.value(QStringLiteral("mid")), qtMd5(text));
        // The raw target may hold only printable ASCII without blanks, from 0x21 to 0x7E.
        for (const QChar ch : request.target) {
            EXPECT_TRUE(ch.unicode() > 0x20 && ch.unicode() < 0x7F) << "raw character " << int(ch.unicode());
        }
    }
}

// The program's own source: the parameters stored in a real CONFIG database.
class RemoteLogConfigTest : public ::testing::Test {
protected:
    // Each object is handed references to ones made before it, so the order matters: database,
    // data module, settings, parameters and finally the source.
    void SetUp() override
    {
        // Asserted first, because the settings file is placed in this folder.
        ASSERT_TRUE(folder.isValid());
        db = std::make_unique<test::TestDatabase>();
        dm = std::make_unique<TDM1>(db->settings());
        settings = std::make_unique<QSettingsStore>(folder.filePath(QStringLiteral("user-settings.ini")));
        install.server = db->settings().server;
        install.database = db->settings().database;
        parameters = std::make_unique<Parameters>(*dm, *settings, messages, install, regional);
        source = std::make_unique<ParametersRemoteLogSource>(*parameters);
        server.setFile(scriptPath(), "1");
    }

    // Deleting before inserting leaves one row for the name, whether or not it was stored before.
    void setParameter(const QString& name, const QString& value) const
    {
        db->exec(QStringLiteral("DELETE FROM PARAMETRI WHERE NAZIV = :naziv"), {{QStringLiteral("naziv"), name}});
        db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:naziv, :vrednost)"),
            {{QStringLiteral("naziv"), name}, {QStringLiteral("vrednost"), value}});
    }

    bool send(const QString& message)
    {
        // Uses the plain client and the stored parameters; only the pauses are replaced, as in the
        // other fixture.
        RemoteLog log(
            *source, [] { return std::make_unique<PlainHttpClient>(); }, [this](int ms) { sleeps.push_back(ms); });
        return log.SendRemoteLog(message);
    }

    QTemporaryDir folder;
    TestHttpServer server;
    // Members are destroyed in reverse order of declaration, so the source goes before the
    // parameters, and these before the settings, the data module and the database they use. Keep
    // that order when adding members.
    std::unique_ptr<test::TestDatabase> db;
    std::unique_ptr<TDM1> dm;
    std::unique_ptr<QSettingsStore> settings;
    InstallSettings install;
    RegionalSettings regional = test::serbianRegionalSettings();
    test::RecordingMessageBoxes messages;
    std::unique_ptr<Parameters> parameters;
    std::unique_ptr<ParametersRemoteLogSource> source;
    std::vector<int> sleeps;
};

TEST_F(RemoteLogConfigTest, StoredParametersAreReadAnewForEveryReport)
{
    setParameter(QStringLiteral("autoupd_file_url"), server.baseUrl() + QStringLiteral("/update/update.txt"));
    setParameter(QStringLiteral("custid"), QStringLiteral("7"));
    // Closed on purpose, so that the report has to open the connection itself and the check after
    // it can see whether it was closed again.
    dm->DBConfig.close();
    EXPECT_TRUE(send(QStringLiteral("New version: end")));
    EXPECT_FALSE(dm->DBConfig.isConnected()) << "the reads close a connection they opened";

    // Removed through the test's own access to the database, not through the data module. The next
    // report must notice it and send empty brackets, as a missing row counts as an empty
    // identification.
    db->exec(QStringLiteral("DELETE FROM PARAMETRI WHERE NAZIV='custid'"));
    EXPECT_TRUE(send(QStringLiteral("New version: db update")));

    const QList<TestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].target,
        QStringLiteral("/logs/writelogfile.php?txt=[7]%20New%20version:%20end&mid=f3b6e322eae8da3e2794e7ce1ea8443e"));
    EXPECT_EQ(requests[1].target,
        QStringLiteral("/logs/writelogfile.php?txt=[]%20New%20version:%20db%20update&mid="
                       "12bf61aeb66e3b2d13ed6a29bbdbb7f9"));
    // A missing identification is an ordinary case and must not bring up a message box.
    EXPECT_TRUE(messages.errors.isEmpty());
}

// Only the identification is stored here, so the report ends without a request and without a
// pause.
TEST_F(RemoteLogConfigTest, NoStoredLocationSendsNothing)
{
    setParameter(QStringLiteral("custid"), QStringLiteral("7"));
    EXPECT_FALSE(send(QStringLiteral("New version: end")));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(RemoteLogConfigTest, ConfigDatabaseThatCannotOpenReachesTheCaller)
{
    // The location is stored properly, so the missing database alone keeps the report from going
    // out.
    setParameter(QStringLiteral("autoupd_file_url"), server.baseUrl() + QStringLiteral("/update/update.txt"));
    dm->DBConfig.close();
    // The folder exists but this file was never created in it, so the next attempt to open the
    // connection fails.
    dm->setServerAndDatabase(install.server, folder.filePath(QStringLiteral("gone.fdb")));
    // A failed read is not turned into a plain false: the database error passes through
    // SendRemoteLog, and the caller has to handle it.
    EXPECT_THROW(send(QStringLiteral("New version: end")), FbError);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(messages.errors.isEmpty()) << "nothing is shown";
}

} // namespace
} // namespace vz
