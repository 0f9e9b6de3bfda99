/*
 * Runs the fleet store, the report intake and the stop watcher against a real database and checks
 * what ends up in it. The parameterised cases call open() for a SQLite file or a PostgreSQL
 * database, hand that to a FleetStore and put the intake or the watcher on top of the store. The
 * flood case at the end is about counting and answers, so it runs on SQLite alone. Times are
 * offsets from the fixed T0, which keeps hour limits and stop times the same on each run.
 */
#include "fleet/FleetStore.h"
#include "FleetTestSupport.h"
#include "PostgresServer.h"
#include "common/QStringPrinter.h"
#include "fleet/PostgresDatabase.h"
#include "fleet/ReportIntake.h"
#include "fleet/SqliteDatabase.h"
#include "fleet/StopWatcher.h"

#include <QFile>
#include <QTemporaryDir>

#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace vz::fleet {
namespace {

using test::reportQuery;
using test::runReports;

// The nginx log below writes this same instant as 07:00 at +01:00, so its import has to convert
// the offset to match.
const QDateTime T0(QDate(2027, 1, 2), QTime(6, 0), QTimeZone::utc());

// One server for the whole run; each test takes a database of its own.
test::PostgresServer& postgres()
{
    // Built on the first call, so a run that selects just the SQLite cases starts no server. As a
    // static it is destroyed, and the server stopped, at program exit.
    static test::PostgresServer server;
    return server;
}

// Every case runs once on SQLite and once on PostgreSQL: one interface, one schema, one set of statements.
class FleetStoreTest : public ::testing::TestWithParam<QString> {
protected:
    std::unique_ptr<SqlDatabase> open()
    {
        if (GetParam() == QStringLiteral("sqlite")) {
            return std::make_unique<SqliteDatabase>(folder.filePath(QStringLiteral("fleet.sqlite")));
        }
        // The ASSERT macros return void and don't compile in a function with a result, so the
        // failure is recorded here and null is returned.
        if (!postgres().running()) {
            ADD_FAILURE() << postgres().error().toStdString();
            return nullptr;
        }
        // The connection is kept in the fixture, so a second open() in the same test reaches the
        // same database. GoogleTest builds a new fixture for each test, and the static counter
        // then gives the next name: fleet1, fleet2 and so on.
        if (connection.isEmpty()) {
            static int count = 0;
            connection = postgres().connection(QStringLiteral("fleet%1").arg(++count));
        }
        return std::make_unique<PostgresDatabase>(connection);
    }
    // Holds the SQLite file between two open() calls of one test and is deleted with the fixture.
    QTemporaryDir folder;
    QString connection;
};

TEST_P(FleetStoreTest, ReportsKeepTheirOrderTextAndTimeAcrossReopening)
{
    {
        // The inner block destroys this store before the second one opens, so the reports checked
        // below come from the database and not from memory.
        std::unique_ptr<SqlDatabase> db = open();
        ASSERT_TRUE(db);
        EXPECT_EQ(db->kind(), GetParam());
        FleetStore store(std::move(db));
        // The quote and the SQL command must come back as plain text, which they would not if the
        // name were spliced into a statement. The letters outside ASCII check the encoding both
        // ways.
        store.add({0, T0, QStringLiteral("10.0.0.1"), QStringLiteral("Šabac 'A'; DROP TABLE reports; --"),
            QStringLiteral("čćžšđ ?")});
        store.addAll(runReports(QStringLiteral("K1"), T0.addSecs(5), 14, QStringLiteral("4.2.0.120"), false));
    }
    FleetStore store(open());
    const QList<Report> reports = store.reports();
    // One report added by hand plus the six messages of runReports(); index 6 is therefore the
    // run's last message.
    ASSERT_EQ(reports.size(), 7);
    EXPECT_EQ(store.reportCount(), 7);
    EXPECT_EQ(reports.at(0).customer, QStringLiteral("Šabac 'A'; DROP TABLE reports; --"));
    EXPECT_EQ(reports.at(0).message, QStringLiteral("čćžšđ ?"));
    EXPECT_EQ(reports.at(0).receivedAt, T0);
    EXPECT_EQ(reports.at(0).source, QStringLiteral("10.0.0.1"));
    EXPECT_EQ(reports.at(6).message, QStringLiteral("New version: end"));
    // The reports went in with id 0, so the growing ids are given by the store, and their order is
    // the order of adding.
    for (qsizetype i = 1; i < reports.size(); ++i) {
        EXPECT_GT(reports.at(i).id, reports.at(i - 1).id);
    }
}

TEST_P(FleetStoreTest, ConcurrentWritersLoseNothing)
{
    FleetStore store(open());
    // A limit of 0 means no cap: all 400 reports carry one address and one time, and each must be
    // answered with 1.
    ReportIntake intake(store, 0);
    std::vector<std::thread> writers;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value, because the loop changes it while the threads already run.
        writers.emplace_back([&intake, t] {
            for (int i = 0; i < 50; ++i) {
                EXPECT_EQ(intake.take(reportQuery(QStringLiteral("K%1").arg(t), QStringLiteral("poruka %1").arg(i)),
                              QStringLiteral("127.0.0.1"), T0),
                    QByteArray("1\n"));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(store.reportCount(), 400);
}

TEST_P(FleetStoreTest, AStopIsRecordedOnceAndItsCommandRunsOnce)
{
    FleetStore store(open());
    QList<Report> reports;
    // K0 and K1 fail and the other four succeed: 2 of 6 is about 33 %, above the 20 % named in the
    // stored reason.
    for (int i = 0; i < 6; ++i) {
        reports += runReports(QStringLiteral("K%1").arg(i), T0.addSecs(i * 10), 14, QStringLiteral("4.2.0.120"), i < 2);
    }
    store.addAll(reports);
    QList<QStringList> commands;
    StopWatcher watcher(store, StopRule {},
        {QStringLiteral("stop"), QStringLiteral("{module}"), QStringLiteral("{version}")},
        [&commands](const QStringList& command) {
            // Records the command instead of starting it, so the test can see how often it ran and
            // what replaced {module} and {version}.
            commands << command;
            return 0;
        });
    const FleetModel model(store.reports(), T0.addSecs(600), 3600);
    EXPECT_EQ(watcher.check(model, T0.addSecs(600)), (QList<ReleaseKey> {{14, QStringLiteral("4.2.0.120")}}));
    // The same model still shows the failures, but the release is already stored as stopped: no
    // new key is returned and no second command is run.
    EXPECT_EQ(watcher.check(model, T0.addSecs(700)), QList<ReleaseKey> {});
    EXPECT_EQ(
        commands, (QList<QStringList> {{QStringLiteral("stop"), QStringLiteral("14"), QStringLiteral("4.2.0.120")}}));
    const QList<StoppedRelease> stopped = store.stopped();
    ASSERT_EQ(stopped.size(), 1);
    EXPECT_EQ(stopped.at(0).stoppedAt, T0.addSecs(600));
    EXPECT_EQ(stopped.at(0).reason, QStringLiteral("2 od 6 instalacija nije uspelo da preuzme izdanje (više od 20 %)"));
}

TEST_P(FleetStoreTest, AnNginxReportsLogIsReadInOnce)
{
    FleetStore store(open());
    ReportIntake intake(store, 0);
    const QString log = folder.filePath(QStringLiteral("reports.log"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Of the four lines two are good. The second is no log line at all, and the third has a digest
    // that doesn't fit its text.
    file.write("2027-01-02T07:00:00+01:00 10.0.0.7 \"/logs/writelogfile.php?"
        + reportQuery(QStringLiteral("7"), QStringLiteral("New version: start - system check")) + "\"\n");
    file.write("nije red loga\n");
    file.write("2027-01-02T07:00:01+01:00 10.0.0.7 \"/logs/writelogfile.php?txt=[7]%20x&mid=0\"\n");
    file.write("2027-01-02T07:00:02+01:00 10.0.0.7 \"/logs/writelogfile.php?"
        + reportQuery(QStringLiteral("7"), QStringLiteral("New version: end")) + "\"\n");
    file.close();
    EXPECT_EQ(intake.importNginxLog(log), 2);
    EXPECT_EQ(intake.importNginxLog(log), 0) << "the same log is not read twice";
    // Still 1 after two imports: the bad digest was not counted again the second time.
    EXPECT_EQ(intake.counts().digestRefused, 1);
    const QList<Report> reports = store.reports();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports.at(0).receivedAt, T0);
    EXPECT_EQ(reports.at(0).source, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(reports.at(1).message, QStringLiteral("New version: end"));
    EXPECT_THROW(intake.importNginxLog(folder.filePath(QStringLiteral("nema.log"))), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Databases, FleetStoreTest,
    ::testing::Values(QStringLiteral("sqlite"), QStringLiteral("postgresql")),
    [](const ::testing::TestParamInfo<QString>& param) { return param.param.toStdString(); });

TEST(ReportIntakeTest, FloodFromOneAddressIsCappedPerHourAndEveryAnswerLeadsWithADigit)
{
    QTemporaryDir folder;
    FleetStore store(std::make_unique<SqliteDatabase>(folder.filePath(QStringLiteral("f.sqlite"))));
    ReportIntake intake(store, 3);
    // With a limit of 3, reports 0 to 2 are answered with 1, while 3 and 4 get 0 and make up the
    // two counted as dropped.
    for (int i = 0; i < 5; ++i) {
        const QByteArray answer
            = intake.take(reportQuery(QStringLiteral("7"), QStringLiteral("x")), QStringLiteral("10.0.0.1"), T0);
        EXPECT_EQ(answer.at(0), i < 3 ? '1' : '0') << i;
    }
    EXPECT_EQ(intake.take(reportQuery(QStringLiteral("8"), QStringLiteral("x")), QStringLiteral("10.0.0.2"), T0),
        QByteArray("1\n"));
    EXPECT_EQ(intake.take(
                  reportQuery(QStringLiteral("7"), QStringLiteral("x")), QStringLiteral("10.0.0.1"), T0.addSecs(3600)),
        QByteArray("1\n"))
        << "a new hour, a new count";
    EXPECT_EQ(
        intake.take("txt=[7]%20x&mid=bad", QStringLiteral("10.0.0.3"), T0), QByteArray("0 mid ne odgovara tekstu\n"));
    // Three before the cap, one from the second address and one in the next hour; the report with
    // the bad digest is not stored.
    EXPECT_EQ(store.reportCount(), 5);
    EXPECT_EQ(intake.counts().floodDropped, 2);
    EXPECT_EQ(intake.counts().digestRefused, 1);
}

} // namespace
} // namespace vz::fleet
