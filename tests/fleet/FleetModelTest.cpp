/*
 * The tests follow a report from its query string to the decision to stop a release.
 * parseReportQuery and parseNginxReportLine turn raw text into customer and message, and
 * FleetModel works out from a list of reports which customers were offered, started, finished,
 * failed or got stuck on each release. StopRule judges those sets, StopWatcher builds and runs the
 * stop command, and FleetConfig supplies the settings. The present moment is passed to FleetModel
 * as an argument, so the results do not depend on the clock.
 */
#include "fleet/FleetModel.h"
#include "FleetTestSupport.h"
#include "common/QStringPrinter.h"
#include "fleet/FleetConfig.h"
#include "fleet/ReportQuery.h"
#include "fleet/StopRule.h"
#include "fleet/StopWatcher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vz::fleet {
namespace {

using test::reportQuery;
using test::runReports;

// A fixed moment in UTC; the reports and the "now" of each model are offsets from it.
const QDateTime T0(QDate(2027, 1, 2), QTime(6, 0), QTimeZone::utc());

TEST(ReportQueryTest, DigestDecidesAndTheBracketsNameTheCustomer)
{
    const ParsedQuery good = parseReportQuery(reportQuery(QStringLiteral("7"), QStringLiteral("New version: end")));
    EXPECT_EQ(good.verdict, QueryVerdict::Accepted);
    EXPECT_EQ(good.text.customer, QStringLiteral("7"));
    EXPECT_EQ(good.text.message, QStringLiteral("New version: end"));

    // The &, =, # and Š would cut or alter a query string if they were not percent-encoded, so
    // this checks that the text comes back whole.
    const ParsedQuery serbian = parseReportQuery(reportQuery(QStringLiteral("Šabac & Co"), QStringLiteral("a=b#c")));
    EXPECT_EQ(serbian.verdict, QueryVerdict::Accepted);
    EXPECT_EQ(serbian.text.customer, QStringLiteral("Šabac & Co"));
    EXPECT_EQ(serbian.text.message, QStringLiteral("a=b#c"));

    // A text with a missing or wrong digest is a mismatch, while a missing or empty text is NoText
    // whatever the digest is. The query of MaxQueryBytes letters is over the limit by the four
    // characters of "txt=", and is given up as having no text.
    const struct {
        QByteArray query;
        QueryVerdict verdict;
    } cases[] = {
        {"txt=[7]%20New%20version:%20end&mid=00000000000000000000000000000000", QueryVerdict::DigestMismatch},
        {"txt=[7]%20New%20version:%20end", QueryVerdict::DigestMismatch},
        {"mid=abc", QueryVerdict::NoText},
        {"", QueryVerdict::NoText},
        {"txt=&mid=d41d8cd98f00b204e9800998ecf8427e", QueryVerdict::NoText},
        {"txt=" + QByteArray(MaxQueryBytes, 'a'), QueryVerdict::NoText},
        // The digest in capitals is the same digest.
        {reportQuery(QStringLiteral("7"), QStringLiteral("x"))
                .toUpper()
                .replace("TXT=", "txt=")
                .replace("MID=", "mid="),
            QueryVerdict::DigestMismatch},
    };
    for (const auto& c : cases) {
        // The query is cut to 80 characters so that the oversized one does not flood the failure
        // message.
        EXPECT_EQ(parseReportQuery(c.query).verdict, c.verdict) << c.query.left(80).constData();
    }
    // Only the part after "mid=" is put in capitals, the 4 being the length of that key. The last
    // case of the table changes the text too, x into X, so there the digest no longer fits; here
    // the text is untouched and the query is accepted.
    QByteArray upperDigest = reportQuery(QStringLiteral("7"), QStringLiteral("x"));
    upperDigest = upperDigest.left(upperDigest.indexOf("mid=") + 4)
        + upperDigest.mid(upperDigest.indexOf("mid=") + 4).toUpper();
    EXPECT_EQ(parseReportQuery(upperDigest).verdict, QueryVerdict::Accepted);
    EXPECT_EQ(splitReportText(QStringLiteral("bez zagrada")).customer, QString());
    // Empty brackets name nobody, but they are still removed from the message, together with the
    // blank after them.
    EXPECT_EQ(splitReportText(QStringLiteral("[] poruka")).message, QStringLiteral("poruka"));
}

TEST(ReportQueryTest, NginxReportsLogLinesAsTheShippedSiteWritesThem)
{
    // The log writes a quote inside the request as \x22, which has to become a quote again, while
    // %20 stays for the query parser to decode. The time 07:01:02+01:00 is 06:01:02 in UTC.
    const std::optional<LoggedRequest> line = parseNginxReportLine(
        "2027-01-02T07:01:02+01:00 10.0.0.5 \"/logs/writelogfile.php?txt=[7]%20a\\x22b&mid=ab\"\n");
    // An ASSERT, because the optional is dereferenced below.
    ASSERT_TRUE(line);
    EXPECT_EQ(line->at, QDateTime(QDate(2027, 1, 2), QTime(6, 1, 2), QTimeZone::utc()));
    EXPECT_EQ(line->source, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(line->query, QByteArray("txt=[7]%20a\"b&mid=ab"));
    // In turn: no fields at all, a path that is not the script's, a time that cannot be read, and
    // an empty line.
    for (const QByteArray& bad : {QByteArray("garbage"), QByteArray("2027-01-02T07:01:02+01:00 1.2.3.4 \"/x?y\""),
             QByteArray("nije-vreme 1.2.3.4 \"/logs/writelogfile.php?txt=a\""), QByteArray()}) {
        EXPECT_FALSE(parseNginxReportLine(bad)) << bad.constData();
    }
}

TEST(FleetModelTest, ReleaseCountsAreDistinctCustomersWithStageAndGroupedTexts)
{
    // Six customers take part: K0 to K2 finish, K3 fails, K9 starts and goes silent, and K8 never
    // starts.
    QList<Report> reports;
    for (int i = 0; i < 4; ++i) {
        reports
            += runReports(QStringLiteral("K%1").arg(i), T0.addSecs(i * 60), 14, QStringLiteral("4.2.0.120"), i == 3);
    }
    // K0 runs again: still one customer.
    reports += runReports(QStringLiteral("K0"), T0.addSecs(3600), 14, QStringLiteral("4.2.0.120"), false);
    // K9 was offered it and started, then went silent; K8 was only offered it.
    reports.append({0, T0, QStringLiteral("10.0.0.9"), QStringLiteral("K9"),
        QStringLiteral("New version: offered modulid: 14, version: 4.2.0.120")});
    reports.append({0, T0.addSecs(1), QStringLiteral("10.0.0.9"), QStringLiteral("K9"),
        QStringLiteral("New version: start - system check")});
    reports.append({0, T0, QStringLiteral("10.0.0.8"), QStringLiteral("K8"),
        QStringLiteral("New version: offered modulid: 14, version: 4.2.0.120")});
    // An inventory gives the program version and the module versions, but it does not count as a
    // start.
    reports.append({0, T0.addSecs(2), QStringLiteral("10.0.0.8"), QStringLiteral("K8"),
        QStringLiteral("Inventory: program 1.0.0.3; modules 14=4.2.0.119, 60=6.0.0.0")});

    // The model looks three hours after T0 with a limit of two hours. K9 was last heard of at T0 +
    // 1 s, so it is stuck; at T0 + 3700 s, checked at the end, it is not yet.
    const FleetModel model(reports, T0.addSecs(3 * 3600), 2 * 3600);
    ASSERT_EQ(model.releases().size(), 1);
    const ReleaseStats& stats = model.releases().first();
    // Offered are K0 to K3, K8 and K9; started are the same without K8; finished are K0, K1 and
    // K2, with K0 counted once for its two runs.
    EXPECT_EQ(stats.offered.size(), 6);
    EXPECT_EQ(stats.started.size(), 5);
    EXPECT_EQ(stats.finished.size(), 3);
    EXPECT_EQ(stats.failed, QSet<QString> {QStringLiteral("K3")});
    EXPECT_EQ(stats.stuck, QSet<QString> {QStringLiteral("K9")});
    // The failure is put down to the stage the run had reached when it failed, and its text is
    // counted separately from the stage.
    EXPECT_EQ(stats.failedAtStage, (QMap<QString, int> {{QStringLiteral("files download"), 1}}));
    EXPECT_EQ(stats.failureTexts,
        (QMap<QString, int> {{QStringLiteral("New version: modulid: 14 not installed, version: 4.2.0.120"), 1}}));
    // One finishing time for each customer, although K0 finished twice.
    EXPECT_EQ(stats.finishedAt.size(), 3);
    EXPECT_EQ(model.customers().value(QStringLiteral("K0")).outcome, QStringLiteral("završeno"));
    EXPECT_EQ(model.customers().value(QStringLiteral("K3")).outcome, QStringLiteral("neuspešno"));
    EXPECT_EQ(model.customers().value(QStringLiteral("K9")).outcome, QStringLiteral("zaglavljeno"));
    EXPECT_EQ(model.customers().value(QStringLiteral("K8")).outcome, QStringLiteral("bez pokretanja"));
    EXPECT_EQ(model.customers().value(QStringLiteral("K8")).programVersion, QStringLiteral("1.0.0.3"));
    EXPECT_EQ(model.customers().value(QStringLiteral("K8")).versions.value(60), QStringLiteral("6.0.0.0"));
    EXPECT_EQ(model.customers().value(QStringLiteral("K1")).versions.value(14), QStringLiteral("4.2.0.120"));
    // Two addresses are written above, for K8 and K9, so the reports made by runReports have to
    // share the third.
    EXPECT_EQ(model.sourceCount(), 3);

    // Not yet stuck while the run is young.
    EXPECT_TRUE(FleetModel(reports, T0.addSecs(3700), 2 * 3600).releases().first().stuck.isEmpty());
}

TEST(FleetModelTest, ResidentEchoOfTheFirstStageStartsNoRunAndABrokenOffRunFailsWhatItStillHad)
{
    // The run is complete, and ten seconds later its first stage is reported once more. If that
    // opened a new run, K1 would be stuck a day later under the limit of one hour.
    QList<Report> reports = runReports(QStringLiteral("K1"), T0, 14, QStringLiteral("4.2.0.120"), false);
    reports.append({0, T0.addSecs(10), QStringLiteral("127.0.0.1"), QStringLiteral("K1"),
        QStringLiteral("New version: start - system check")});
    const FleetModel echo(reports, T0.addDays(1), 3600);
    EXPECT_EQ(echo.customers().value(QStringLiteral("K1")).outcome, QStringLiteral("završeno"));
    EXPECT_TRUE(echo.releases().first().stuck.isEmpty());

    QList<Report> broken;
    // All six reports carry the time T0, so their place in the list is what orders them. Module 60
    // is updated before the run breaks off; module 14 was offered and never updated, so the
    // failure falls on 14 alone.
    for (const QString& message : {QStringLiteral("New version: offered modulid: 60, version: 6.1.0.0"),
             QStringLiteral("New version: offered modulid: 14, version: 4.2.0.120"),
             QStringLiteral("New version: start - system check"), QStringLiteral("New version: files download"),
             QStringLiteral("New version: updated modulid: 60, new version: 6.1.0.0"),
             QStringLiteral("New version: files download broken off: disk je pun")}) {
        broken.append({0, T0, QStringLiteral("127.0.0.1"), QStringLiteral("K2"), message});
    }
    const FleetModel model(broken, T0.addSecs(60), 3600);
    EXPECT_EQ(model.releases().value({14, QStringLiteral("4.2.0.120")}).failed.size(), 1);
    EXPECT_TRUE(model.releases().value({60, QStringLiteral("6.1.0.0")}).failed.isEmpty());
    // The whole message is the key, with the reason after the colon, so different reasons are
    // counted apart.
    EXPECT_EQ(model.releases().value({14, QStringLiteral("4.2.0.120")}).failureTexts.firstKey(),
        QStringLiteral("New version: files download broken off: disk je pun"));
}

TEST(FleetModelTest, ADocumentsPackageIsFinishedByARunThatEndsWithoutItsFailure)
{
    QList<Report> reports;
    // No "updated modulid: 99" is ever reported for this package, so the end of the run is the
    // sign that it was installed.
    for (const QString& message : {QStringLiteral("New version: offered modulid: 99, version: 2.1.0.8"),
             QStringLiteral("New version: start - system check"), QStringLiteral("New version: files download"),
             QStringLiteral("New version: db update"), QStringLiteral("New version: end")}) {
        reports.append({0, T0, QStringLiteral("127.0.0.1"), QStringLiteral("K1"), message});
    }
    // This run reaches its end as well, but the "not installed" before it decides: the customer
    // failed and is not also counted as finished.
    for (const QString& message : {QStringLiteral("New version: offered modulid: 99, version: 2.1.0.8"),
             QStringLiteral("New version: start - system check"), QStringLiteral("New version: files download"),
             QStringLiteral("New version: modulid: 99 not installed, version: 2.1.0.8"),
             QStringLiteral("New version: end")}) {
        reports.append({0, T0, QStringLiteral("127.0.0.1"), QStringLiteral("K2"), message});
    }
    const ReleaseStats stats
        = FleetModel(reports, T0.addSecs(60), 3600).releases().value({99, QStringLiteral("2.1.0.8")});
    EXPECT_EQ(stats.finished, QSet<QString> {QStringLiteral("K1")});
    EXPECT_EQ(stats.failed, QSet<QString> {QStringLiteral("K2")});
}

TEST(StopRuleTest, AtLeastTheCustomersAndMoreThanTheShareFailed)
{
    // The default rule. All 4 of 4 failing does not stop a release, since that is too few
    // customers; with 5 customers, 1 failure (20 %) does not and 2 (40 %) do. With 10, 2 failures
    // are again exactly 20 % and pass, while 3 (30 %) stop it. With nobody started there is no
    // share to work out, and the answer is no.
    const StopRule rule;
    const struct {
        int took;
        int failed;
        bool stop;
    } cases[] = {{4, 4, false}, {5, 1, false}, {5, 2, true}, {10, 2, false}, {10, 3, true}, {0, 0, false}};
    for (const auto& c : cases) {
        ReleaseStats stats;
        for (int i = 0; i < c.took; ++i) {
            stats.started.insert(QString::number(i));
        }
        // The failed customers take the same numbers as the first of the started ones, so they are
        // a subset of them, as in a real release.
        for (int i = 0; i < c.failed; ++i) {
            stats.failed.insert(QString::number(i));
        }
        EXPECT_EQ(rule.breached(stats), c.stop) << c.took << " " << c.failed;
    }
    StopRule off;
    // All ten of ten fail below, so the switch is the only thing that can hold the rule back.
    off.enabled = false;
    ReleaseStats all;
    for (int i = 0; i < 10; ++i) {
        all.started.insert(QString::number(i));
        all.failed.insert(QString::number(i));
    }
    EXPECT_FALSE(off.breached(all));
}

TEST(StopWatcherTest, PlaceholdersAreWholeArgumentsNeverAShell)
{
    // A placeholder is replaced inside its own argument, even in the middle of one as in --note,
    // and the number of arguments stays the same. The semicolon is passed on as a plain character
    // because no shell reads the command.
    EXPECT_EQ(StopWatcher::commandFor({QStringLiteral("/usr/bin/vazazezaduz-publish"), QStringLiteral("rollout"),
                                          QStringLiteral("/srv/update.txt"), QStringLiteral("{module}"),
                                          QStringLiteral("0"), QStringLiteral("--note=v{version};x")},
                  {14, QStringLiteral("4.2.0.120")}),
        (QStringList {QStringLiteral("/usr/bin/vazazezaduz-publish"), QStringLiteral("rollout"),
            QStringLiteral("/srv/update.txt"), QStringLiteral("14"), QStringLiteral("0"),
            QStringLiteral("--note=v4.2.0.120;x")}));
    // The exit code of the program comes back as it is; a program that cannot be started gives -1.
    EXPECT_EQ(StopWatcher::runCommand({QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("exit 7")}), 7);
    EXPECT_EQ(StopWatcher::runCommand({QStringLiteral("/nema/takvog/programa")}), -1);
}

} // namespace
} // namespace vz::fleet

namespace vz::fleet {
namespace {

TEST(FleetConfigTest, ValuesAreTakenAsWrittenAndNumbersAreChecked)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fleet.conf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The PostgreSQL value has equals signs, a comma and quotes of its own and has to arrive as
    // one string. Command is split at blanks, except inside double quotes, so the path with blanks
    // is one argument, and {module} stays as written until the command is built.
    file.write("; komentar\n[Storage]\nPostgreSQL = host=127.0.0.1 port=5432 dbname=fleet options='-c a=b,c'\n"
               "[Stop]\nCommand=\"/opt/alat za izdavanje/publish\" rollout /srv/update.txt {module} 0\n"
               "MinCustomers=7\n[Reports]\nFloodCapPerHour=0\n");
    // Closing writes out what QFile still buffers; without it the reader could find the file
    // empty.
    file.close();
    const FleetConfig config = FleetConfig::read(path);
    EXPECT_EQ(config.postgres, QStringLiteral("host=127.0.0.1 port=5432 dbname=fleet options='-c a=b,c'"));
    EXPECT_EQ(config.stopCommand,
        (QStringList {QStringLiteral("/opt/alat za izdavanje/publish"), QStringLiteral("rollout"),
            QStringLiteral("/srv/update.txt"), QStringLiteral("{module}"), QStringLiteral("0")}));
    EXPECT_EQ(config.stopRule.minCustomers, 7);
    EXPECT_EQ(config.floodCapPerHour, 0);
    // The file names no port, so this is the default.
    EXPECT_EQ(config.port, 8090);

    // 99999 is above the highest port, 65535, and "pola" is not a number. Each is an error rather
    // than a silent return to the default.
    for (const QByteArray& bad :
        {QByteArray("[Server]\nPort=99999\n"), QByteArray("[Stop]\nMaxFailedPercent=pola\n")}) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bad);
        file.close();
        EXPECT_THROW(FleetConfig::read(path), std::runtime_error) << bad.constData();
    }
    // A missing file is an error too, so a mistyped path does not start the service on defaults.
    EXPECT_THROW(FleetConfig::read(folder.filePath(QStringLiteral("nema.conf"))), std::runtime_error);
}

} // namespace
} // namespace vz::fleet
