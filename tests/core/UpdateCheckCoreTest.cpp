// The update check's outcomes without a window: a fake view, and real parts
// for the rest (the description file from a loopback server, CONFIG on the
// test server with two installed programs, the run log, the settings store).
#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "common/core/FakeUpdateCheckView.h"
#include "common/db/TestDatabase.h"
#include "common/http/TestHttpServer.h"
#include "config/DM.h"
#include "config/Parameters.h"
#include "discovery/WindowState.h"
#include "discovery/check/UpdateCheck.h"
#include "logging/RunLog.h"
#include "platform/QSettingsStore.h"
#include "platform/http/PlainHttpClient.h"
#include "support/UpdateOffer.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <QLocale>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace vz {
namespace {

const QString UpdateFile = QStringLiteral("/update/update.txt");
// A check writes this log line when it begins, so the tests count it to tell checks that ran from
// checks that were held back by a pause or by another check still under way.
const QString Active = QStringLiteral("Internet konekcija aktivna");

const QByteArray NewListograf = "[14]\r\nVer=4.2.0.119\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/Listograf.exe\r\n";
const QByteArray NewFibs = "[60]\r\nVer=6.1.0.0\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/FIBS.exe\r\n";
const QByteArray SameListograf = "[14]\r\nVer=4.2.0.118\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/Listograf.exe\r\n";

test::TestHttpServer::Reply notFound()
{
    test::TestHttpServer::Reply reply;
    reply.status = 404;
    return reply;
}

// The check as the program starts it: parameters and inventory loaded from
// CONFIG, the description file's address among them.
struct CheckBench {
    CheckBench(TDM1& config, const ConnectionSettings& connection, HttpOptions options = {})
        : dm(config)
        , httpOptions(std::move(options))
    {
        install.server = connection.server;
        install.database = connection.database;
        if (!Parameters(dm, settings, messages, install, regional)
                 .LoadParameters(loaded, updateOffer.LocalProgInfoList)) {
            throw std::runtime_error(messages.errors.join(QLatin1Char('\n')).toStdString());
        }
        view.start = true; // a check that finds nothing leaves it as it was
    }

    // Counts by the start of the message, so the same helper serves a fixed prefix as well as a
    // prefix followed by a particular reason.
    int logEntries(const QString& start) const
    {
        int count = 0;
        for (const RunLogEntry& entry : log.model().entries()) {
            count += entry.message.startsWith(start) ? 1 : 0;
        }
        return count;
    }

    TDM1& dm;
    HttpOptions httpOptions;
    QTemporaryDir folder;
    LoadedSettings loaded;
    UpdateOffer updateOffer;
    WindowState windowState;
    test::FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RegionalSettings regional = test::serbianRegionalSettings();
    RunLog log {clock, regional};
    QSettingsStore settings {folder.filePath(QStringLiteral("user.ini"))};
    test::RecordingMessageBoxes messages;
    InstallSettings install;
    test::FakeUpdateCheckView view;
    int clientsMade = 0;
    UpdateCheck check {updateOffer, loaded, windowState, view, log, dm, settings, clock, regional, [this] {
                           ++clientsMade;
                           return std::make_unique<PlainHttpClient>(httpOptions);
                       }};
};

class UpdateCheckCoreTest : public ::testing::Test {
public:
    // One CONFIG database for the suite with two installed programs.
    static void SetUpTestSuite()
    {
        // The folder and the database come first because addProgram writes into both.
        s_programs = std::make_unique<QTemporaryDir>();
        s_db = std::make_unique<test::TestDatabase>();
        // The row has to exist from the start, since SetUp fills in the address with an UPDATE,
        // which would change nothing if the row were absent.
        s_db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', '')"));
        addProgram(14, QStringLiteral("Listograf.exe"), {4, 2, 0, 118});
        addProgram(60, QStringLiteral("FIBS.exe"), {6, 0, 0, 0});
        s_dm = std::make_unique<TDM1>(s_db->settings());
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation, so the data module goes before the database
        // it was opened on.
        s_dm.reset();
        s_db.reset();
        s_programs.reset();
    }

    // Makes a program file with a real version resource and registers it in MODUL. The ASSERT
    // needs a void function and leaves just this one, so the callers carry on after a failure.
    static void addProgram(int id, const QString& name, pe::VersionParts version)
    {
        pe::PeOptions options;
        options.fileVersion = version;
        const QString path = s_programs->filePath(name);
        test::writeFile(path, pe::buildPe(options));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Set after the contents are written, because writing would stamp the file with the
        // present time. The notice prints this date as 1.3.2013; ten o'clock UTC keeps the same
        // calendar day in local zones from UTC-10 to UTC+13.
        file.setFileTime(
            QDateTime(QDate(2013, 3, 1), QTime(10, 0), QTimeZone::utc()), QFileDevice::FileModificationTime);
        s_db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, KORISTI_SE) VALUES (:id, :fajl, 1)"),
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), path}});
    }

    // The description file is fetched into the temporary folder; this one
    // shows what is left behind.
    void SetUp() override
    {
        ASSERT_TRUE(tempFolder.isValid());
        // The variable belongs to the whole process, so the old value is kept for TearDown to put
        // back.
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempFolder.path()));
        // The server is a member of the fixture and so is new for each test. Its address has to be
        // stored before bench() loads the parameters.
        s_db->exec(QStringLiteral("UPDATE PARAMETRI SET VREDNOST = :url WHERE NAZIV = 'autoupd_file_url'"),
            {{QStringLiteral("url"), server.url(UpdateFile)}});
        s_db->exec(QStringLiteral("DELETE FROM web_msgs"));
        // Until a test publishes something, the description answers 404, and a check ends as a
        // failed download.
        server.setReply(UpdateFile, notFound());
    }
    void TearDown() override { qputenv("TMPDIR", previousTemp); }

    std::unique_ptr<CheckBench> bench(HttpOptions options = {})
    {
        return std::make_unique<CheckBench>(*s_dm, s_db->settings(), std::move(options));
    }
    void offer(const QByteArray& text) { server.setFile(UpdateFile, text); }
    // Counts from the start of this test's server. Tests that loop over cases share that server,
    // so they take the count beforehand and compare the difference.
    qsizetype fetches() const { return server.requestsFor(UpdateFile).size(); }
    QString scalar(const QString& sql) const
    {
        return QueryScalar(&s_dm->DBConfig, sql, 0, test::serbianRegionalSettings());
    }
    QStringList tempFiles() const { return QDir(tempFolder.path()).entryList(QDir::Files); }

    static inline std::unique_ptr<QTemporaryDir> s_programs;
    static inline std::unique_ptr<test::TestDatabase> s_db;
    static inline std::unique_ptr<TDM1> s_dm;
    QTemporaryDir tempFolder;
    QByteArray previousTemp;
    test::TestHttpServer server;
};

// Every row of the outcome table: what is shown, the Start button, whether
// a check is still pending, the offer and the message row.
TEST_F(UpdateCheckCoreTest, OutcomesOfACheck)
{
    struct Case {
        const char* name;
        std::function<void(UpdateCheckCoreTest&, CheckBench&)> arrange;
        QString error; // the start of the text shown; empty: none shown
        bool startEnabled;
        bool pending;
        QStringList rows;
        int messageRows;
        int fetches;
    };
    const QString downloadError = QStringLiteral("Greška u preuzimanju podataka za ažuriranje. ");
    const QString readError = QStringLiteral("Greška u obradi podataka za ažuriranje. ");
    const QList<Case> cases {
        {"no location", [](auto&, CheckBench& b) { b.loaded.UpdFileLocation = QStringLiteral("   "); },
            QStringLiteral("Nije definisana putanja do podataka za ažuriranje"), false, true, {}, 0, 0},
        {"download fails", [](auto&, auto&) {}, downloadError, false, false, {}, 0, 1},
        {"no Content-Length",
            [](UpdateCheckCoreTest& t, auto&) {
                test::TestHttpServer::Reply reply;
                reply.body = NewListograf;
                reply.withContentLength = false;
                t.server.setReply(UpdateFile, reply);
            },
            QString(), true, false, {}, 0, 1},
        {"unreadable file", [](UpdateCheckCoreTest& t, auto&) { t.offer("[abc]\r\nVer=1.0.0.0\r\n"); },
            readError + QStringLiteral("Sekcija [abc]: 'abc' nije oznaka modula."), false, false, {}, 0, 1},
        {"file above the cap",
            [](UpdateCheckCoreTest& t, auto&) { t.offer(NewListograf + QByteArray(8 * 1024 * 1024, ';')); },
            readError + QStringLiteral("Fajl sa opisom ažuriranja je prevelik ("), false, false, {}, 0, 1},
        {"nothing new", [](UpdateCheckCoreTest& t, auto&) { t.offer(SameListograf); }, QString(), true, false, {}, 0,
            1},
        {"new versions", [](UpdateCheckCoreTest& t, auto&) { t.offer(NewListograf); }, QString(), true, true,
            {QStringLiteral("Listograf.exe 4.2.0.119")}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(QStringLiteral("DELETE FROM web_msgs"));
        server.setReply(UpdateFile, notFound());
        const qsizetype before = fetches();
        const auto b = bench();
        c.arrange(*this, *b);

        b->check.CheckForUpdates();
        test::finishCheck(b->check);

        EXPECT_EQ(b->logEntries(Active), 1);
        EXPECT_EQ(b->view.errorShown, !c.error.isEmpty());
        EXPECT_TRUE(b->view.errorText.startsWith(c.error)) << b->view.errorText.toStdString();
        EXPECT_EQ(b->view.start, c.startEnabled);
        EXPECT_EQ(b->windowState.fProcessingUpdFile, c.pending);
        EXPECT_EQ(b->view.rows, c.rows);
        EXPECT_EQ(b->updateOffer.ImaNovaVerzija, !c.rows.isEmpty());
        EXPECT_EQ(b->view.infoHint.isEmpty(), c.rows.isEmpty());
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QString::number(c.messageRows));
        EXPECT_EQ(fetches() - before, c.fetches);
        EXPECT_EQ(tempFiles(), QStringList {}) << "no description file is left behind";
        EXPECT_EQ(b->view.startClicks, 0);
    }
}

// New versions: listed, in the notice and its dialog, announced in a balloon
// when the tray icon shows, and recorded for the other programs.
TEST_F(UpdateCheckCoreTest, NewVersionsAreListedNotifiedAndRecorded)
{
    offer(NewListograf + NewFibs);
    for (const bool inTray : {true, false}) {
        SCOPED_TRACE(inTray ? "tray icon shown" : "no tray icon");
        s_db->exec(QStringLiteral("DELETE FROM web_msgs"));
        const auto b = bench();
        // The bench sets this to true; false here makes the later expectation prove that the check
        // itself turned Start on.
        b->view.start = false;
        b->view.trayVisible = inTray;

        b->check.CheckForUpdates();
        test::finishCheck(b->check);

        EXPECT_EQ(b->view.rows,
            (QStringList {QStringLiteral("Listograf.exe 4.2.0.119"), QStringLiteral("FIBS.exe 6.1.0.0")}));
        const QString notice = QStringLiteral("Listograf.exe: 4.2.0.118 (1.3.2013) => 4.2.0.119\r\n"
                                              "FIBS.exe: 6.0.0.0 (1.3.2013) => 6.1.0.0\r\n");
        EXPECT_EQ(b->view.infoHint, QStringLiteral("Nove verzije|") + notice + QStringLiteral("\r\n\r\n|0"));
        EXPECT_EQ(b->view.infoContent, notice);
        // Two programs are listed but the list is repainted once, after the rows are complete.
        EXPECT_EQ(b->view.calls.filter(QStringLiteral("repaintUpdateList")).size(), 1);
        EXPECT_TRUE(b->view.start);
        EXPECT_EQ(b->view.balloons, inTray ? QStringList {QStringLiteral("Nova verzija je dostupna")} : QStringList {});
        // Joining the columns lets one scalar query compare six of them. It needs no WHERE because
        // the table was emptied before the check, so the row found is the one this check wrote.
        EXPECT_EQ(scalar(QStringLiteral("SELECT poruka || '|' || status || '|' || from_zapid || '|' || to_zapid || "
                                        "'|' || tip || '|' || prioritet FROM web_msgs")),
            QStringLiteral("Nova verzija je dostupna.|3|-1|-1|3|2"));
        // This is the fake clock's moment, which shows that the time comes from the clock passed
        // to the check.
        EXPECT_EQ(scalar(QStringLiteral("SELECT datum_vreme FROM web_msgs")), QStringLiteral("7.3.2013 14:05:09"));
    }
}

// One bad publication must not silence the updater: the reason is logged
// once per distinct file, and the file is fetched again after the pause,
// not at every check and not never. A mended file works at the next fetch.
TEST_F(UpdateCheckCoreTest, UnusableDescriptionIsFetchedAgainAfterThePause)
{
    const QString logged = QStringLiteral("Greška u obradi podataka za ažuriranje: ");
    const struct {
        const char* name;
        QByteArray file;
        bool withContentLength;
        QString reason;
    } cases[] = {
        {"word as a section", "[abc]\r\nVer=1.0.0.0\r\n", true,
            QStringLiteral("Sekcija [abc]: 'abc' nije oznaka modula.")},
        {"bad Ver", "[14]\r\nVer=4.x\r\nDatVer=8.3.2013\r\n", true,
            QStringLiteral("Sekcija [14]: Ver: '4.x' nije ispravna verzija.")},
        {"empty answer", QByteArray(), true, QStringLiteral("Server nije poslao podatke za ažuriranje")},
        {"no length", NewListograf, false, QStringLiteral("Server nije poslao podatke za ažuriranje")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestHttpServer::Reply reply;
        reply.body = c.file;
        reply.withContentLength = c.withContentLength;
        server.setReply(UpdateFile, reply);
        const qsizetype before = fetches();
        const auto b = bench();

        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        b->clock.advanceSeconds(UpdateCheck::RetryPauseSecs - 1);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        EXPECT_EQ(fetches() - before, 1) << "nothing fetched during the pause";
        EXPECT_EQ(b->logEntries(Active), 1) << "a paused check does not begin";
        EXPECT_EQ(b->logEntries(logged), 1);
        EXPECT_EQ(b->logEntries(logged + c.reason), 1);
        EXPECT_TRUE(
            b->log.model().entries().constLast().message.endsWith(QStringLiteral(" Nova provera za 5 minuta.")));
        EXPECT_FALSE(b->windowState.fProcessingUpdFile);
        EXPECT_TRUE(b->updateOffer.UpdProgInfoList.empty());

        b->clock.advanceSeconds(1);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        EXPECT_EQ(fetches() - before, 2) << "fetched again when the pause is over";
        EXPECT_EQ(b->logEntries(logged), 1) << "the same file is not logged twice";

        // A clock put back by hand does not stretch the pause.
        b->clock.advanceSeconds(-24 * 3600);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        EXPECT_EQ(fetches() - before, 3);

        offer(NewListograf);
        b->clock.advanceSeconds(UpdateCheck::RetryPauseSecs);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        EXPECT_EQ(fetches() - before, 4);
        EXPECT_TRUE(b->view.start) << "a mended publication works at once";
        EXPECT_EQ(b->view.rows, QStringList {QStringLiteral("Listograf.exe 4.2.0.119")});
        EXPECT_TRUE(b->windowState.fProcessingUpdFile);
    }
}

// A failed download is not a bad publication: the next check fetches at
// once, and a working one takes the error away.
TEST_F(UpdateCheckCoreTest, FailedDownloadIsTriedAgainAtTheNextCheck)
{
    const auto b = bench();
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    // Without an error shown here, its absence after the second check would prove nothing.
    ASSERT_TRUE(b->view.errorShown);

    offer(SameListograf);
    // The clock stands still between the two checks, so a pause of any length would leave the
    // count at one fetch.
    b->check.CheckForUpdates();
    test::finishCheck(b->check);

    EXPECT_EQ(fetches(), 2);
    EXPECT_FALSE(b->view.errorShown);
    EXPECT_EQ(b->logEntries(Active), 2);
}

// A run broken off by a restart carries on by itself, but only when the
// check offers something.
TEST_F(UpdateCheckCoreTest, InterruptedRunContinuesOnlyWhenSomethingIsOffered)
{
    const auto b = bench();
    b->view.start = false; // as after start-up
    b->settings.writeBool(SettingName::UpdateContinue, true);
    bool delayedAtClick = false;
    b->view.onStartClick = [&b, &delayedAtClick] { delayedAtClick = b->windowState.bStartDelay; };

    offer(SameListograf);
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    EXPECT_EQ(b->view.startClicks, 0);
    EXPECT_TRUE(b->settings.readBool(SettingName::UpdateContinue, false)) << "nothing new: the flag stays";

    offer(NewListograf);
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    EXPECT_EQ(b->view.startClicks, 1);
    EXPECT_TRUE(delayedAtClick) << "the run starts without the dialog";
    EXPECT_FALSE(b->settings.readBool(SettingName::UpdateContinue, true));
}

// A server that keeps validators as a real one does. `etag` may change
// between checks (a new publication).
struct Publication {
    QByteArray body;
    // When empty, no ETag header is sent. The value includes its quotation marks, because the
    // handler compares the header text as it stands.
    QString etag;
    QString lastModified = QStringLiteral("Sat, 07 Mar 2013 10:00:00 GMT");
};

void publishWithValidators(test::TestHttpServer& server, const std::shared_ptr<Publication>& publication)
{
    // The handler holds a share of the publication and reads it at each request, so a test can
    // change the contents between two checks without setting a new handler.
    server.setHandler(UpdateFile, [publication](const test::TestHttpServer::Request& request) {
        test::TestHttpServer::Reply reply;
        if (!publication->etag.isEmpty()) {
            reply.headers.insert(QStringLiteral("ETag"), publication->etag);
        }
        reply.headers.insert(QStringLiteral("Last-Modified"), publication->lastModified);
        const QString sentTag = request.headers.value(QStringLiteral("if-none-match"));
        // A sent tag decides alone, as HTTP lays down, and the date counts when there is no tag. A
        // first request carries neither, so an empty text is compared with the date, they differ,
        // and the whole file is sent.
        const bool same = sentTag.isEmpty()
            ? request.headers.value(QStringLiteral("if-modified-since")) == publication->lastModified
            : sentTag == publication->etag;
        if (same) {
            reply.status = 304;
            return reply;
        }
        reply.body = publication->body;
        return reply;
    });
}

// An unchanged publication: the server answers 304 and the check ends as
// the full reading did, with nothing written and nothing announced again.
TEST_F(UpdateCheckCoreTest, NotModifiedEndsAsTheFullReadingDid)
{
    const struct {
        const char* name;
        QString etag; // empty: the date alone is the validator
    } cases[] = {{"ETag", QStringLiteral("\"a1\"")}, {"Last-Modified", QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto publication = std::make_shared<Publication>(Publication {SameListograf, c.etag});
        publishWithValidators(server, publication);
        const qsizetype before = fetches();
        const auto b = bench();
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        const QStringList callsOfFullReading = b->view.calls;
        const auto entriesOfFullReading = b->log.model().entries().size();
        b->view.calls.clear();

        b->check.CheckForUpdates();
        test::finishCheck(b->check);

        const auto sent = server.requestsFor(UpdateFile).mid(before);
        ASSERT_EQ(sent.size(), 2);
        EXPECT_FALSE(sent[0].headers.contains(QStringLiteral("if-none-match")));
        EXPECT_EQ(sent[1].headers.value(QStringLiteral("if-none-match")), c.etag);
        EXPECT_EQ(sent[1].headers.value(QStringLiteral("if-modified-since")), publication->lastModified);
        EXPECT_EQ(b->view.calls, callsOfFullReading);
        EXPECT_EQ(b->log.model().entries().size(), entriesOfFullReading + 1) << "only the check's own line";
        EXPECT_EQ(b->logEntries(Active), 2);
        EXPECT_FALSE(b->windowState.fProcessingUpdFile);
        EXPECT_TRUE(b->view.start);
        EXPECT_FALSE(b->view.errorShown);
        EXPECT_EQ(b->view.rows, QStringList {});
        EXPECT_EQ(b->view.balloons, QStringList {});
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("0"));
        EXPECT_EQ(tempFiles(), QStringList {});
        EXPECT_EQ(b->clientsMade, 1) << "one client, and so one connection, for every check";
        EXPECT_EQ(sent[1].remotePort, sent[0].remotePort);
    }
}

// A new publication has a new ETag: the old one sent gets the whole file.
TEST_F(UpdateCheckCoreTest, ChangedETagIsReadInFull)
{
    const auto publication = std::make_shared<Publication>(Publication {SameListograf, QStringLiteral("\"a1\"")});
    publishWithValidators(server, publication);
    const auto b = bench();
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    ASSERT_EQ(b->view.rows, QStringList {});

    *publication
        = Publication {NewListograf, QStringLiteral("\"a2\""), QStringLiteral("Sun, 08 Mar 2013 10:00:00 GMT")};
    b->check.CheckForUpdates();
    test::finishCheck(b->check);

    EXPECT_EQ(server.requestsFor(UpdateFile).constLast().headers.value(QStringLiteral("if-none-match")),
        QStringLiteral("\"a1\""));
    EXPECT_EQ(b->view.rows, QStringList {QStringLiteral("Listograf.exe 4.2.0.119")});
    EXPECT_TRUE(b->windowState.fProcessingUpdFile);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM web_msgs")), QStringLiteral("1"));
}

// Validators are kept only for the file at the same location, and only when
// its reading offered nothing new (a run follows news, and installs).
TEST_F(UpdateCheckCoreTest, ValidatorsAreForgottenWhereTheyMeanNothing)
{
    const auto publication = std::make_shared<Publication>(Publication {SameListograf, QStringLiteral("\"a1\"")});
    publishWithValidators(server, publication);
    const QString otherPath = QStringLiteral("/other/update.txt");
    server.setHandler(otherPath, [](const test::TestHttpServer::Request&) {
        test::TestHttpServer::Reply reply;
        reply.body = SameListograf;
        return reply;
    });
    const auto b = bench();
    b->check.CheckForUpdates();
    test::finishCheck(b->check);

    // The settings moved the description elsewhere.
    const QString first = b->loaded.UpdFileLocation;
    b->loaded.UpdFileLocation = server.url(otherPath);
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    b->loaded.UpdFileLocation = first;
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    EXPECT_FALSE(server.requestsFor(otherPath).constLast().headers.contains(QStringLiteral("if-none-match")));
    EXPECT_FALSE(server.requestsFor(UpdateFile).constLast().headers.contains(QStringLiteral("if-none-match")));

    // News, then the end of a run: the next check reads in full.
    *publication = Publication {NewListograf, QStringLiteral("\"a2\"")};
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    ASSERT_TRUE(b->updateOffer.ImaNovaVerzija);
    b->updateOffer.clearUpdateRecords();
    b->windowState.fProcessingUpdFile = false;
    b->check.CheckForUpdates();
    test::finishCheck(b->check);
    EXPECT_FALSE(server.requestsFor(UpdateFile).constLast().headers.contains(QStringLiteral("if-none-match")));
}

// 429 and 503 with Retry-After hold every request back until then (at most
// an hour), said once; without it the next check asks at once.
TEST_F(UpdateCheckCoreTest, RetryAfterHoldsRequestsBack)
{
    const QString pauseLine = QStringLiteral("Server za ažuriranje traži pauzu");
    const struct {
        const char* name;
        int status;
        std::function<QString(const QDateTime&)> retryAfter;
        int pauseSecs; // 0: no pause
    } cases[] = {
        {"429 seconds", 429, [](const QDateTime&) { return QStringLiteral("120"); }, 120},
        {"503 date", 503,
            [](const QDateTime& now) {
                return QLocale::c().toString(
                    now.toUTC().addSecs(600), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
            },
            600},
        {"503 beyond the cap", 503, [](const QDateTime&) { return QStringLiteral("86400"); },
            UpdateCheck::MaxServerPauseSecs},
        {"503 without", 503, [](const QDateTime&) { return QString(); }, 0},
        {"429 unreadable", 429, [](const QDateTime&) { return QStringLiteral("soon"); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto b = bench();
        test::TestHttpServer::Reply busy;
        busy.status = c.status;
        busy.body = "busy";
        const QString retryAfter = c.retryAfter(b->clock.now());
        if (!retryAfter.isEmpty()) {
            busy.headers.insert(QStringLiteral("Retry-After"), retryAfter);
        }
        server.setReply(UpdateFile, busy);
        const qsizetype before = fetches();

        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        EXPECT_TRUE(b->view.errorShown) << "a failed request goes the normal way";
        EXPECT_FALSE(b->windowState.fProcessingUpdFile);
        b->clock.advanceSeconds(3);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        b->clock.advanceSeconds(3);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);

        if (c.pauseSecs == 0) {
            EXPECT_EQ(fetches() - before, 3);
            EXPECT_EQ(b->logEntries(pauseLine), 0);
            continue;
        }
        EXPECT_EQ(fetches() - before, 1) << "nothing sent during the pause";
        EXPECT_EQ(b->logEntries(pauseLine), 1);
        EXPECT_EQ(b->logEntries(Active), 1);
        b->clock.advanceSeconds(c.pauseSecs - 6);
        b->check.CheckForUpdates();
        test::finishCheck(b->check);
        EXPECT_EQ(fetches() - before, 2) << "asked again when the pause is over";
    }
}

// While the server keeps the answer back, the thread of the check goes on
// processing events; the result comes later.
TEST_F(UpdateCheckCoreTest, StalledServerDoesNotHoldTheEventLoop)
{
    test::TestHttpServer::Reply slow;
    slow.body = SameListograf;
    slow.delayMs = 1500;
    server.setReply(UpdateFile, slow);
    const auto b = bench();
    int ticksWhileOutstanding = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileOutstanding += b->check.checkOutstanding() ? 1 : 0; });
    ticker.start();

    b->check.CheckForUpdates();
    EXPECT_TRUE(b->check.checkOutstanding());
    EXPECT_TRUE(b->windowState.fProcessingUpdFile) << "no second check starts meanwhile";
    b->check.CheckForUpdates();
    test::finishCheck(b->check);

    EXPECT_GE(ticksWhileOutstanding, 2);
    EXPECT_EQ(fetches(), 1);
    EXPECT_EQ(b->logEntries(Active), 1);
    EXPECT_FALSE(b->view.errorShown);
    EXPECT_FALSE(b->windowState.fProcessingUpdFile);
}

// Closing during a check: the transfer is broken off (the client here has
// no stall limit, so only that can end it), nothing follows, nothing stays.
TEST_F(UpdateCheckCoreTest, ClosingDuringACheckBreaksItOff)
{
    test::TestHttpServer::Reply never;
    never.body = NewListograf;
    never.delayMs = 30 * 60 * 1000;
    server.setReply(UpdateFile, never);
    HttpOptions noStallLimit;
    noStallLimit.lowSpeedSeconds = 0;
    auto b = bench(noStallLimit);

    b->check.CheckForUpdates();
    while (fetches() == 0) {
        QThread::msleep(1);
    }
    const QStringList callsBefore = b->view.calls;
    b->check.stop();
    QCoreApplication::processEvents();

    EXPECT_FALSE(b->check.checkOutstanding());
    EXPECT_EQ(b->view.calls, callsBefore) << "no continuation after the end";
    b.reset();
    EXPECT_EQ(tempFiles(), QStringList {});
}

} // namespace
} // namespace vz
