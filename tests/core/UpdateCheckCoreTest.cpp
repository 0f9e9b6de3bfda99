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
#include "discovery/check/UpdateCheck.h"
#include "logging/RunLog.h"
#include "platform/QSettingsStore.h"
#include "platform/http/CurlHttpClient.h"
#include "support/MainState.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace vz {
namespace {

const QString kUpdateFile = QStringLiteral("/update/update.txt");
const QString kActive = QStringLiteral("Internet konekcija aktivna");

const QByteArray kNewListograf = "[14]\r\nVer=4.2.0.119\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/Listograf.exe\r\n";
const QByteArray kNewFibs = "[60]\r\nVer=6.1.0.0\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/FIBS.exe\r\n";
const QByteArray kSameListograf = "[14]\r\nVer=4.2.0.118\r\nDatVer=8.3.2013\r\nURL=http://127.0.0.1/Listograf.exe\r\n";

test::TestHttpServer::Reply notFound()
{
    test::TestHttpServer::Reply reply;
    reply.status = 404;
    return reply;
}

// The check as the program starts it: parameters and inventory loaded from
// CONFIG, the description file's address among them.
struct CheckBench {
    CheckBench(TDM1& config, const ConnectionSettings& connection)
        : dm(config)
    {
        install.server = connection.server;
        install.database = connection.database;
        if (!Parameters(dm, settings, messages, install, regional).LoadParameters(state)) {
            throw std::runtime_error(messages.errors.join(QLatin1Char('\n')).toStdString());
        }
        view.start = true; // a check that finds nothing leaves it as it was
    }

    int logEntries(const QString& start) const
    {
        int count = 0;
        for (const RunLogEntry& entry : log.model().entries()) {
            count += entry.message.startsWith(start) ? 1 : 0;
        }
        return count;
    }

    TDM1& dm;
    QTemporaryDir folder;
    TMainState state;
    test::FakeClock clock {QDateTime(QDate(2013, 3, 7), QTime(14, 5, 9))};
    RegionalSettings regional = test::serbianRegionalSettings();
    RunLog log {clock, regional};
    QSettingsStore settings {folder.filePath(QStringLiteral("user.ini"))};
    test::RecordingMessageBoxes messages;
    InstallSettings install;
    test::FakeUpdateCheckView view;
    UpdateCheck check {
        state, view, log, dm, settings, clock, regional, [] { return std::make_unique<CurlHttpClient>(); }};
};

class UpdateCheckCoreTest : public ::testing::Test {
public:
    // One CONFIG database for the suite with two installed programs.
    static void SetUpTestSuite()
    {
        s_programs = std::make_unique<QTemporaryDir>();
        s_db = std::make_unique<test::TestDatabase>();
        s_db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', '')"));
        addProgram(14, QStringLiteral("Listograf.exe"), {4, 2, 0, 118});
        addProgram(60, QStringLiteral("FIBS.exe"), {6, 0, 0, 0});
        s_dm = std::make_unique<TDM1>(s_db->settings());
    }
    static void TearDownTestSuite()
    {
        s_dm.reset();
        s_db.reset();
        s_programs.reset();
    }

    static void addProgram(int id, const QString& name, pe::VersionParts version)
    {
        pe::PeOptions options;
        options.fileVersion = version;
        const QString path = s_programs->filePath(name);
        test::writeFile(path, pe::buildPe(options));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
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
        previousTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tempFolder.path()));
        s_db->exec(QStringLiteral("UPDATE PARAMETRI SET VREDNOST = :url WHERE NAZIV = 'autoupd_file_url'"),
            {{QStringLiteral("url"), server.url(kUpdateFile)}});
        s_db->exec(QStringLiteral("DELETE FROM web_msgs"));
        server.setReply(kUpdateFile, notFound());
    }
    void TearDown() override { qputenv("TMPDIR", previousTemp); }

    std::unique_ptr<CheckBench> bench() { return std::make_unique<CheckBench>(*s_dm, s_db->settings()); }
    void offer(const QByteArray& text) { server.setFile(kUpdateFile, text); }
    qsizetype fetches() const { return server.requestsFor(kUpdateFile).size(); }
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
        {"no location", [](auto&, CheckBench& b) { b.state.UpdFileLocation = QStringLiteral("   "); },
            QStringLiteral("Nije definisana putanja do podataka za ažuriranje"), false, true, {}, 0, 0},
        {"download fails", [](auto&, auto&) {}, downloadError, false, false, {}, 0, 1},
        {"no Content-Length",
            [](UpdateCheckCoreTest& t, auto&) {
                test::TestHttpServer::Reply reply;
                reply.body = kNewListograf;
                reply.withContentLength = false;
                t.server.setReply(kUpdateFile, reply);
            },
            QString(), true, false, {}, 0, 1},
        {"unreadable file", [](UpdateCheckCoreTest& t, auto&) { t.offer("[abc]\r\nVer=1.0.0.0\r\n"); },
            readError + QStringLiteral("Sekcija [abc]: 'abc' nije oznaka modula."), false, false, {}, 0, 1},
        {"file above the cap",
            [](UpdateCheckCoreTest& t, auto&) { t.offer(kNewListograf + QByteArray(8 * 1024 * 1024, ';')); },
            readError + QStringLiteral("Fajl sa opisom ažuriranja je prevelik ("), false, false, {}, 0, 1},
        {"nothing new", [](UpdateCheckCoreTest& t, auto&) { t.offer(kSameListograf); }, QString(), true, false, {}, 0,
            1},
        {"new versions", [](UpdateCheckCoreTest& t, auto&) { t.offer(kNewListograf); }, QString(), true, true,
            {QStringLiteral("Listograf.exe 4.2.0.119")}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_db->exec(QStringLiteral("DELETE FROM web_msgs"));
        server.setReply(kUpdateFile, notFound());
        const qsizetype before = fetches();
        const auto b = bench();
        c.arrange(*this, *b);

        b->check.CheckForUpdates();

        EXPECT_EQ(b->logEntries(kActive), 1);
        EXPECT_EQ(b->view.errorShown, !c.error.isEmpty());
        EXPECT_TRUE(b->view.errorText.startsWith(c.error)) << b->view.errorText.toStdString();
        EXPECT_EQ(b->view.start, c.startEnabled);
        EXPECT_EQ(b->state.fProcessingUpdFile, c.pending);
        EXPECT_EQ(b->view.rows, c.rows);
        EXPECT_EQ(b->state.ImaNovaVerzija, !c.rows.isEmpty());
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
    offer(kNewListograf + kNewFibs);
    for (const bool inTray : {true, false}) {
        SCOPED_TRACE(inTray ? "tray icon shown" : "no tray icon");
        s_db->exec(QStringLiteral("DELETE FROM web_msgs"));
        const auto b = bench();
        b->view.start = false;
        b->view.trayVisible = inTray;

        b->check.CheckForUpdates();

        EXPECT_EQ(b->view.rows,
            (QStringList {QStringLiteral("Listograf.exe 4.2.0.119"), QStringLiteral("FIBS.exe 6.1.0.0")}));
        const QString notice = QStringLiteral("Listograf.exe: 4.2.0.118 (1.3.2013) => 4.2.0.119\r\n"
                                              "FIBS.exe: 6.0.0.0 (1.3.2013) => 6.1.0.0\r\n");
        EXPECT_EQ(b->view.infoHint, QStringLiteral("Nove verzije|") + notice + QStringLiteral("\r\n\r\n|0"));
        EXPECT_EQ(b->view.infoContent, notice);
        EXPECT_EQ(b->view.calls.filter(QStringLiteral("repaintUpdateList")).size(), 1);
        EXPECT_TRUE(b->view.start);
        EXPECT_EQ(b->view.balloons, inTray ? QStringList {QStringLiteral("Nova verzija je dostupna")} : QStringList {});
        EXPECT_EQ(scalar(QStringLiteral("SELECT poruka || '|' || status || '|' || from_zapid || '|' || to_zapid || "
                                        "'|' || tip || '|' || prioritet FROM web_msgs")),
            QStringLiteral("Nova verzija je dostupna.|3|-1|-1|3|2"));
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
        {"no length", kNewListograf, false, QStringLiteral("Server nije poslao podatke za ažuriranje")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestHttpServer::Reply reply;
        reply.body = c.file;
        reply.withContentLength = c.withContentLength;
        server.setReply(kUpdateFile, reply);
        const qsizetype before = fetches();
        const auto b = bench();

        b->check.CheckForUpdates();
        b->check.CheckForUpdates();
        b->clock.advanceSeconds(UpdateCheck::RetryPauseSecs - 1);
        b->check.CheckForUpdates();
        EXPECT_EQ(fetches() - before, 1) << "nothing fetched during the pause";
        EXPECT_EQ(b->logEntries(kActive), 1) << "a paused check does not begin";
        EXPECT_EQ(b->logEntries(logged), 1);
        EXPECT_EQ(b->logEntries(logged + c.reason), 1);
        EXPECT_TRUE(
            b->log.model().entries().constLast().message.endsWith(QStringLiteral(" Nova provera za 5 minuta.")));
        EXPECT_FALSE(b->state.fProcessingUpdFile);
        EXPECT_TRUE(b->state.UpdProgInfoList.empty());

        b->clock.advanceSeconds(1);
        b->check.CheckForUpdates();
        EXPECT_EQ(fetches() - before, 2) << "fetched again when the pause is over";
        EXPECT_EQ(b->logEntries(logged), 1) << "the same file is not logged twice";

        // A clock put back by hand does not stretch the pause.
        b->clock.advanceSeconds(-24 * 3600);
        b->check.CheckForUpdates();
        EXPECT_EQ(fetches() - before, 3);

        offer(kNewListograf);
        b->clock.advanceSeconds(UpdateCheck::RetryPauseSecs);
        b->check.CheckForUpdates();
        EXPECT_EQ(fetches() - before, 4);
        EXPECT_TRUE(b->view.start) << "a mended publication works at once";
        EXPECT_EQ(b->view.rows, QStringList {QStringLiteral("Listograf.exe 4.2.0.119")});
        EXPECT_TRUE(b->state.fProcessingUpdFile);
    }
}

// A failed download is not a bad publication: the next check fetches at
// once, and a working one takes the error away.
TEST_F(UpdateCheckCoreTest, FailedDownloadIsTriedAgainAtTheNextCheck)
{
    const auto b = bench();
    b->check.CheckForUpdates();
    ASSERT_TRUE(b->view.errorShown);

    offer(kSameListograf);
    b->check.CheckForUpdates();

    EXPECT_EQ(fetches(), 2);
    EXPECT_FALSE(b->view.errorShown);
    EXPECT_EQ(b->logEntries(kActive), 2);
}

// A run broken off by a restart carries on by itself, but only when the
// check offers something.
TEST_F(UpdateCheckCoreTest, InterruptedRunContinuesOnlyWhenSomethingIsOffered)
{
    const auto b = bench();
    b->view.start = false; // as after start-up
    b->settings.writeBool(SettingName::UpdateContinue, true);
    bool delayedAtClick = false;
    b->view.onStartClick = [&b, &delayedAtClick] { delayedAtClick = b->state.bStartDelay; };

    offer(kSameListograf);
    b->check.CheckForUpdates();
    EXPECT_EQ(b->view.startClicks, 0);
    EXPECT_TRUE(b->settings.readBool(SettingName::UpdateContinue, false)) << "nothing new: the flag stays";

    offer(kNewListograf);
    b->check.CheckForUpdates();
    EXPECT_EQ(b->view.startClicks, 1);
    EXPECT_TRUE(delayedAtClick) << "the run starts without the dialog";
    EXPECT_FALSE(b->settings.readBool(SettingName::UpdateContinue, true));
}

} // namespace
} // namespace vz
