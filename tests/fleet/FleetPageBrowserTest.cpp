// The fleet view as a browser shows it: the service on loopback fed through
// its HTTP script address, the page loaded by headless chromium, the numbers
// read from the rendered DOM and checked against the reports in the store.
#include "FleetTestSupport.h"
#include "HeadlessChromium.h"
#include "common/QStringPrinter.h"
#include "common/gui/Screenshot.h"
#include "fleet/FleetServer.h"
#include "fleet/SqliteDatabase.h"

#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <httplib.h>

#include <gtest/gtest.h>

namespace vz::fleet {
namespace {

using test::reportQuery;

// Runs a real FleetServer over a store in a temporary folder for each test. Reports go in over
// HTTP through send() and run(), or straight into the store when they need a time in the past.
class FleetPageBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_TRUE(test::HeadlessChromium::available()) << "chromium is installed by tools/install-deps.sh";
        // With port 0 the system picks a free one; the tests ask server->port() for it after
        // start().
        config.port = 0;
        config.floodCapPerHour = 50;
        config.stuckAfterSecs = 3600;
        store = std::make_unique<FleetStore>(
            std::make_unique<SqliteDatabase>(folder.filePath(QStringLiteral("fleet.sqlite"))));
        server = std::make_unique<FleetServer>(config, *store);
        server->start();
    }

    // Through the script's address, as nginx passes it on: the installation's address in X-Real-IP.
    std::string send(const QString& source, const QString& customer, const QString& message)
    {
        httplib::Client client("127.0.0.1", server->port());
        const httplib::Headers headers {{"X-Real-IP", source.toStdString()}};
        const auto result
            = client.Get(("/logs/writelogfile.php?" + reportQuery(customer, message)).toStdString(), headers);
        // The result is empty when the connection fails, so a readable text is returned for the
        // comparison to show.
        return result ? result->body : std::string("(no answer)");
    }
    void run(const QString& customer, qint32 module, const QString& version, bool fails)
    {
        // K7 reports from 10.0.0.7. With an address for each customer, the runs do not use up one
        // another's share of the hourly cap.
        const QString source = QStringLiteral("10.0.0.%1").arg(customer.mid(1));
        // The times are left null because only the message of each report is sent.
        for (const Report& report : test::runReports(customer, QDateTime(), module, version, fails)) {
            EXPECT_EQ(send(source, customer, report.message), "1\n") << report.message.toStdString();
        }
    }
    QString page() const { return QStringLiteral("http://127.0.0.1:%1/").arg(server->port()); }

    // Members are destroyed from the last to the first: the server stops before the store it
    // refers to, and the folder with the database file goes last.
    QTemporaryDir folder;
    FleetConfig config;
    std::unique_ptr<FleetStore> store;
    std::unique_ptr<FleetServer> server;
};

// Reads the numbers of one release from the table, keyed by the first word of the cell's class. A
// release with no row gives an empty map, which then differs from the expected numbers.
QMap<QString, int> releaseRow(const QString& dom, const QString& release)
{
    QMap<QString, int> numbers;
    // The release is escaped because the dots of a version would match any character. The lazy .*?
    // ends at the first </tr>, and the option lets it run over line breaks.
    const QRegularExpression row(
        QStringLiteral("<tr data-release=\"%1\"[^>]*>(.*?)</tr>").arg(QRegularExpression::escape(release)),
        QRegularExpression::DotMatchesEverythingOption);
    const QString cells = row.match(dom).captured(1);
    // Only cells whose whole content is digits match; cells with other content are passed over.
    static const QRegularExpression cell(QStringLiteral("<td class=\"(\\w+) n\">(\\d+)</td>"));
    for (auto it = cell.globalMatch(cells); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        numbers.insert(match.captured(1), match.captured(2).toInt());
    }
    return numbers;
}

QString spanValue(const QString& dom, const QString& id)
{
    // Without such a span, or with something other than digits in it, the capture is an empty
    // string and the comparison fails.
    const QRegularExpression span(QStringLiteral("<span id=\"%1\">(\\d+)</span>").arg(id));
    return span.match(dom).captured(1);
}

TEST_F(FleetPageBrowserTest, NumbersShownAreTheStoredReportsCountedByCustomer)
{
    // K1 to K5 finish and K6 and K7 fail.
    for (int i = 1; i <= 7; ++i) {
        run(QStringLiteral("K%1").arg(i), 14, QStringLiteral("4.2.0.120"), i >= 6);
    }
    for (int i = 1; i <= 3; ++i) {
        run(QStringLiteral("K%1").arg(i), 60, QStringLiteral("6.1.0.0"), false);
    }
    run(QStringLiteral("K1"), 14, QStringLiteral("4.2.0.120"), false); // again: still one customer
    // History of a run that began three hours ago and never ended.
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600);
    // Only the first three reports are kept, so the run has started but has no end. They go
    // directly into the store because a report sent over HTTP has no time of its own; three hours
    // is past the one-hour limit set above.
    QList<Report> stuck
        = test::runReports(QStringLiteral("K8"), past, 14, QStringLiteral("4.2.0.120"), false).mid(0, 3);
    for (Report& report : stuck) {
        report.source = QStringLiteral("10.0.0.8");
    }
    store->addAll(stuck);
    // A flood from one address: past the cap nothing is stored, and the answer still says "done".
    int dropped = 0;
    for (int i = 0; i < 60; ++i) {
        // rfind with position 0 looks only at the beginning, so this adds 1 for each answer that
        // starts with "0 ". With a cap of 50, 60 reports leave 10 dropped.
        dropped += send(QStringLiteral("10.9.9.9"), QStringLiteral("POPLAVA"), QStringLiteral("x")).rfind("0 ", 0) == 0;
    }
    EXPECT_EQ(dropped, 10);
    // The cap is kept for each address, so another one still gets through. It speaks for K1, which
    // adds a source but no customer.
    EXPECT_EQ(send(QStringLiteral("10.9.9.8"), QStringLiteral("K1"), QStringLiteral("x")).at(0), '1');
    httplib::Client client("127.0.0.1", server->port());
    const auto forged = client.Get("/logs/writelogfile.php?txt=[K1]%20New%20version:%20end&mid=0123");
    ASSERT_TRUE(forged);
    // A digest that does not fit is refused with a reason, and the page counts it under "badmid".
    EXPECT_EQ(forged->body, "0 mid ne odgovara tekstu\n");
    // Of the 8 customers that started module 14, 2 failed, which is 25 % and enough to stop it.
    // Module 60 has no failures and is not listed.
    EXPECT_EQ(server->checkStops(), (QList<ReleaseKey> {{14, QStringLiteral("4.2.0.120")}}));

    test::HeadlessChromium chromium;
    const QString dom = chromium.dumpDom(page());
    ASSERT_FALSE(dom.isEmpty()) << chromium.error().toStdString();

    // What the store holds, counted here by hand.
    const QList<Report> reports = store->reports();
    // Sets, so that repeated reports count a customer or an address once, as the page has to.
    QSet<QString> customers;
    QSet<QString> sources;
    for (const Report& report : reports) {
        customers.insert(report.customer);
        sources.insert(report.source);
    }
    EXPECT_EQ(spanValue(dom, QStringLiteral("reports")), QString::number(reports.size()));
    EXPECT_EQ(spanValue(dom, QStringLiteral("customers")), QString::number(customers.size()));
    // K1 to K8 and POPLAVA, whose first 50 reports were stored.
    EXPECT_EQ(customers.size(), 9);
    EXPECT_EQ(spanValue(dom, QStringLiteral("sources")), QString::number(sources.size()));
    EXPECT_EQ(spanValue(dom, QStringLiteral("flood")), QStringLiteral("10"));
    EXPECT_EQ(spanValue(dom, QStringLiteral("badmid")), QStringLiteral("1"));
    // K1 to K8 were offered the release and started it; K1 to K5 finished, K6 and K7 failed, and
    // K8 is stuck. The second run of K1 changes nothing.
    EXPECT_EQ(releaseRow(dom, QStringLiteral("14 4.2.0.120")),
        (QMap<QString, int> {{QStringLiteral("offered"), 8}, {QStringLiteral("started"), 8},
            {QStringLiteral("finished"), 5}, {QStringLiteral("failed"), 2}, {QStringLiteral("stuck"), 1}}));
    EXPECT_EQ(releaseRow(dom, QStringLiteral("60 6.1.0.0")),
        (QMap<QString, int> {{QStringLiteral("offered"), 3}, {QStringLiteral("started"), 3},
            {QStringLiteral("finished"), 3}, {QStringLiteral("failed"), 0}, {QStringLiteral("stuck"), 0}}));
    EXPECT_TRUE(dom.contains(QStringLiteral("ZAUSTAVLJENO"))) << "the stopped release is marked";
    EXPECT_TRUE(dom.contains(QStringLiteral("Izveštaji nisu autentifikovani.")));
    // The texts of K6 and K7 are the same, so they share one row with the count 2.
    EXPECT_TRUE(dom.contains(
        QStringLiteral("New version: modulid: 14 not installed, version: 4.2.0.120</td><td class=\"n\">2</td>")))
        << "the failures' texts, grouped";
    EXPECT_TRUE(dom.contains(QStringLiteral("<td>files download</td><td class=\"n\">2</td>"))) << "and their stage";
    EXPECT_TRUE(
        dom.contains(QStringLiteral("<tr data-customer=\"K8\">")) && dom.contains(QStringLiteral("zaglavljeno")));
    // One adoption chart for each of the two releases.
    EXPECT_EQ(dom.count(QStringLiteral("<svg class=\"adoption\"")), 2);

    const QString shot = test::screenshotPath(QStringLiteral("fleet-view"));
    ASSERT_TRUE(chromium.screenshot(page(), shot, 1280, 2200)) << chromium.error().toStdString();
    const QImage image(shot);
    EXPECT_EQ(image.width(), 1280);
    // A page that failed to draw can still give a picture of the right width, so the number of
    // distinct colours is checked too.
    EXPECT_GE(test::distinctColours(image, 100), test::MinScreenshotColours) << "a blank picture";
}

} // namespace
} // namespace vz::fleet
