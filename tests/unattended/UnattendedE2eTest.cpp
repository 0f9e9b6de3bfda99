// The unattended program end to end, as the service runs it: the real
// program file as a user of its own (no root, no display), the CONFIG
// database on the Firebird server, nginx serving the update, the stand-in
// database and report programs, the journal's native protocol to a socket
// of the test, and the machine-wide status it leaves. The service maps no
// window library: the headless program beside the window program runs it,
// started directly (as the unit does) or handed over by the window program.
#include "E2eFixture.h"
#include "NginxServer.h"
#include "common/JournalReceiver.h"
#include "common/gui/MainWindowControls.h"

#include "common/QStringPrinter.h"
#include "platform/RunLock.h"
#include "tools/pebuilder/PackageNote.h"
#include "tools/pebuilder/PeBuilder.h"
#include "tools/pebuilder/ZipBuilder.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QStringDecoder>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace vz::test {
namespace {

// The service's user in these tests: a system user without a home or a
// login, as the package makes "vazazezaduz".
constexpr auto ServiceUser = "vz-unattended";

struct ServiceEnd {
    int code = -1;
    QString output;
};

QString clock(const QTime& time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

// What the process has mapped of the libraries a display needs; Qt's core
// library is named too, so that a maps file that could not be read fails.
struct MappedLibraries {
    bool qtCore = false;
    QStringList qt; // every Qt library mapped, for the record of the test
    QStringList display;
};

MappedLibraries mappedLibraries(qint64 pid)
{
    MappedLibraries found;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly)) {
        return found;
    }
    static const QStringList displayLibraries {QStringLiteral("libQt6Gui"), QStringLiteral("libQt6Widgets"),
        QStringLiteral("libX11"), QStringLiteral("libxcb"), QStringLiteral("libxkbcommon"), QStringLiteral("libGL"),
        QStringLiteral("libEGL"), QStringLiteral("libfontconfig"), QStringLiteral("libfreetype")};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString file = QFileInfo(QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1))).fileName();
        found.qtCore = found.qtCore || file.startsWith(QStringLiteral("libQt6Core"));
        if (file.startsWith(QStringLiteral("libQt6")) && !found.qt.contains(file)) {
            found.qt << file;
        }
        for (const QString& library : displayLibraries) {
            if (file.startsWith(library) && !found.display.contains(file)) {
                found.display << file;
            }
        }
    }
    return found;
}

class UnattendedE2eTest : public E2eFixture {
protected:
    std::unique_ptr<UpdateServer> makeServer(const QString& serverFolder, const QString& workFolder) override
    {
        return std::make_unique<NginxServer>(serverFolder, workFolder);
    }

    void SetUp() override
    {
        E2eFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        journal.collect();
        asUser = ::geteuid() == 0;
        if (asUser && !::getpwnam(ServiceUser)) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("useradd"),
                          {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                              QStringLiteral("/usr/sbin/nologin"), QString::fromLatin1(ServiceUser)}),
                0);
        }
        knjige = root.filePath(QStringLiteral("Programi/Knjige/Knjige.exe"));
        writeProgram(knjige, 1, 0, 0, 1);
        oldKnjige = readAll(knjige);
        addModule(20, knjige, QStringLiteral("1.0.0.1"));
        program = programFolder + QStringLiteral("/vazazezaduz");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VZ_PROGRAM), program));
        headless = programFolder + QStringLiteral("/vazazezaduz-headless");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VZ_HEADLESS_PROGRAM), headless));
        stateFolder = root.filePath(QStringLiteral("state"));
        for (const QString& folder :
            {stateFolder, root.filePath(QStringLiteral("home")), root.filePath(QStringLiteral("run"))}) {
            ASSERT_TRUE(QDir().mkpath(folder));
        }
        QFile::setPermissions(
            root.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        passwordFile = root.filePath(QStringLiteral("db.password"));
        writeFile(passwordFile, TestDatabase::credentials().password.toUtf8() + "\n");
        QFile::setPermissions(passwordFile, QFile::ReadOwner | QFile::WriteOwner);
    }

    // Version 1.0.0.2 of Knjige, and with `package` the documents package;
    // `alsoOffered`: further sections.
    void offerNewVersion(bool package, quint16 build = 2, const QByteArray& alsoOffered = {})
    {
        pe::PeOptions options;
        options.fileVersion = {1, 0, 0, build};
        newKnjige = pe::buildPe(options);
        const QString url = serve(QStringLiteral("Knjige-%1.exe").arg(build), newKnjige);
        QByteArray description = "[20]\r\nVer=1.0.0." + QByteArray::number(build)
            + "\r\nDatVer=8.3.2024\r\nURL=" + url.toUtf8()
            + "\r\nSHA256=" + QCryptographicHash::hash(newKnjige, QCryptographicHash::Sha256).toHex() + "\r\n";
        if (package) {
            const QString packageUrl
                = serve(QStringLiteral("baza.zip"), zip::buildZip({{QStringLiteral("Izvestaji/FAKTURA.lst"), "v2"}}));
            description += "[99]\r\nVer=2.1.0.8\r\nDatVer=8.3.2024\r\nURL=" + packageUrl.toUtf8() + "\r\n";
        }
        offer(description + alsoOffered);
    }

    void writeInstallation(const QString& unattended)
    {
        const ConnectionSettings connection = db->settings();
        writeFile(root.filePath(QStringLiteral("vazazezaduz.conf")),
            QStringLiteral("[Database]\nServer=%1\nDatabase=%2\nUser=%3\n\n[Unattended]\n%4\n")
                .arg(connection.server, connection.database, connection.user, unattended)
                .toUtf8());
        // The service's user owns what the service writes and its password.
        if (asUser) {
            ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                          {QStringLiteral("-R"), QString::fromLatin1(ServiceUser) + QLatin1Char(':'), root.path()}),
                0);
        }
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        for (const char* kept : {"PATH", "TZ", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "LD_PRELOAD"}) {
            if (qEnvironmentVariableIsSet(kept)) {
                env.insert(QString::fromLatin1(kept), qEnvironmentVariable(kept));
            }
        }
        // LeakSanitizer's tracer cannot stop the threads of a process whose
        // user lacks the ptrace capability here, and crashes at its exit; the
        // leaks are looked for by the tests that run in-process.
        if (asUser) {
            env.insert(QStringLiteral("ASAN_OPTIONS"),
                qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
        }
        // No DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM.
        env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("VAZAZEZADUZ_CONF"), root.filePath(QStringLiteral("vazazezaduz.conf")));
        env.insert(QStringLiteral("VAZAZEZADUZ_STATE_DIR"), stateFolder);
        env.insert(QStringLiteral("VAZAZEZADUZ_JOURNAL_SOCKET"), journal.path);
        env.insert(QStringLiteral("VAZAZEZADUZ_SOCKET"), socketName);
        // As the unit names the service's own password file.
        env.insert(QStringLiteral("VAZAZEZADUZ_PASSWORD_FILE"), passwordFile);
        return env;
    }

    // `file`: the window program by default, which hands over to the headless one.
    void startProgram(QProcess& process, const QStringList& arguments, const QProcessEnvironment& env = {},
        const QString& file = {}) const
    {
        const QString started = file.isEmpty() ? program : file;
        process.setProcessEnvironment(env.isEmpty() ? environment() : env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (asUser) {
            process.start(QStringLiteral("setpriv"),
                QStringList {QStringLiteral("--reuid=") + QString::fromLatin1(ServiceUser),
                    QStringLiteral("--regid=") + QString::fromLatin1(ServiceUser), QStringLiteral("--init-groups"),
                    QStringLiteral("--"), started}
                    + arguments);
        } else {
            process.start(started, arguments);
        }
    }

    ServiceEnd runOnce(const QStringList& arguments = {QStringLiteral("--unattended"), QStringLiteral("--once")})
    {
        QProcess process;
        startProgram(process, arguments);
        EXPECT_TRUE(process.waitForFinished(180000));
        return {process.exitCode(), QString::fromUtf8(process.readAll())};
    }

    QJsonObject statusJson()
    {
        const ServiceEnd end = runOnce({QStringLiteral("status"), QStringLiteral("--json")});
        const QJsonObject object = QJsonDocument::fromJson(end.output.toUtf8()).object();
        EXPECT_EQ(object.value(QStringLiteral("exitCode")).toInt(), end.code) << end.output.toStdString();
        // What a real run left, against the documented shape.
        QProcess validator;
        validator.setProcessChannelMode(QProcess::MergedChannels);
        validator.start(QStringLiteral("python3"),
            {QStringLiteral("-c"),
                QStringLiteral("import json,sys,jsonschema; "
                               "jsonschema.validate(json.load(sys.stdin), json.load(open(sys.argv[1])))"),
                QStringLiteral(VZ_SOURCE_DIR "/docs/status-schema.json")});
        validator.write(end.output.toUtf8());
        validator.closeWriteChannel();
        EXPECT_TRUE(validator.waitForFinished(60000));
        EXPECT_EQ(validator.exitCode(), 0) << validator.readAll().toStdString() << end.output.toStdString();
        return object;
    }

    QStringList journalMessages(const QList<JournalRecord>& records) const
    {
        QStringList texts;
        for (const JournalRecord& record : records) {
            texts << QString::fromUtf8(record.at("MESSAGE"));
        }
        return texts;
    }

    QStringList serviceLog() const
    {
        const QStringList files = QDir(programFolder + QStringLiteral("/Log")).entryList(QDir::Files, QDir::Name);
        QStringList lines;
        QStringDecoder decoder("windows-1250");
        for (const QString& file : files) {
            lines += QString(decoder.decode(readAll(programFolder + QStringLiteral("/Log/") + file)))
                         .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        }
        return lines;
    }

    bool asUser = false;
    QString knjige;
    QByteArray oldKnjige;
    QByteArray newKnjige;
    QString program;
    QString headless;
    QString stateFolder;
    QString passwordFile;
    TestJournalSocket journal;
};

// Where the records of one run are: each has the run's identifier.
QList<JournalRecord> ofRun(const QList<JournalRecord>& records, const QByteArray& id)
{
    QList<JournalRecord> found;
    for (const JournalRecord& record : records) {
        const auto field = record.find("VAZAZEZADUZ_RUN_ID");
        if (field != record.end() && field->second == id) {
            found << record;
        }
    }
    return found;
}

TEST_F(UnattendedE2eTest, AWindowThatForbidsTheRunLeavesTheOfferForIt)
{
    ASSERT_TRUE(journal.bound);
    offerNewVersion(false);
    const QTime now = QTime::currentTime();
    const QString span = clock(now.addSecs(2 * 3600)) + QLatin1Char('-') + clock(now.addSecs(3 * 3600));
    writeInstallation(QStringLiteral("Window=") + span);

    const ServiceEnd end = runOnce();
    EXPECT_EQ(end.code, 10) << end.output.toStdString();
    EXPECT_EQ(readAll(knjige), oldKnjige);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.1"));

    const QStringList said = journalMessages(journal.drain());
    EXPECT_TRUE(said.contains(QStringLiteral("Internet konekcija aktivna"))) << said.join(u'\n').toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Ažuriranje - START")));
    EXPECT_FALSE(
        said.filter(QStringLiteral("Nove verzije su ponuđene; ažuriranje počinje u prozoru za ažuriranje ") + span)
            .isEmpty())
        << said.join(u'\n').toStdString();

    const QJsonObject status = statusJson();
    EXPECT_EQ(status.value(QStringLiteral("verdict")).toString(), QStringLiteral("updates-offered"));
    EXPECT_TRUE(status.value(QStringLiteral("lastRun")).isNull());
    const QJsonObject check = status.value(QStringLiteral("lastCheck")).toObject();
    EXPECT_EQ(check.value(QStringLiteral("result")).toString(), QStringLiteral("updates-offered"));
    EXPECT_EQ(check.value(QStringLiteral("offered")).toArray().at(0).toObject().value(QStringLiteral("version")),
        QStringLiteral("1.0.0.2"));
    EXPECT_FALSE(status.value(QStringLiteral("nextWindow")).toObject().value(QStringLiteral("open")).toBool());
    // The check may report what it found; no run, no stage reports.
    for (const QString& report : server->reportTexts()) {
        EXPECT_FALSE(report.startsWith(QStringLiteral("New version: start"))) << report.toStdString();
        EXPECT_FALSE(report.startsWith(QStringLiteral("New version: files"))) << report.toStdString();
    }
}

TEST_F(UnattendedE2eTest, AWindowThatAllowsItRunsTheFiveStages)
{
    ASSERT_TRUE(journal.bound);
    offerNewVersion(true);
    const QTime now = QTime::currentTime();
    writeInstallation(
        QStringLiteral("Window=%1-%2\nRunReserve=30").arg(clock(now.addSecs(-3600)), clock(now.addSecs(2 * 3600))));
    const QJsonObject before = statusJson();
    EXPECT_EQ(before.value(QStringLiteral("verdict")).toString(), QStringLiteral("cannot-tell"));
    // What an administrator reads, printed for the record of the test.
    const ServiceEnd textBefore = runOnce({QStringLiteral("status")});
    std::printf("status before (exit %d):\n%s\n", textBefore.code, qPrintable(textBefore.output));

    const ServiceEnd end = runOnce();
    EXPECT_EQ(end.code, 0) << end.output.toStdString();
    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    EXPECT_EQ(readAll(documents + QStringLiteral("/Izvestaji/FAKTURA.lst")), QByteArray("v2"));

    const QJsonObject status = statusJson();
    EXPECT_EQ(status.value(QStringLiteral("verdict")).toString(), QStringLiteral("up-to-date"));
    const ServiceEnd textAfter = runOnce({QStringLiteral("status")});
    EXPECT_EQ(textAfter.code, 0);
    std::printf("status after (exit %d):\n%s\n", textAfter.code, qPrintable(textAfter.output));
    const QJsonObject run = status.value(QStringLiteral("lastRun")).toObject();
    EXPECT_EQ(run.value(QStringLiteral("result")).toString(), QStringLiteral("succeeded"));
    QStringList outcomes;
    for (const QJsonValue stage : run.value(QStringLiteral("stages")).toArray()) {
        outcomes << stage.toObject().value(QStringLiteral("outcome")).toString();
    }
    EXPECT_EQ(outcomes, QStringList(5, QStringLiteral("ok")));

    // The journal reads as the run log does, every entry of the run under its identifier.
    const QList<JournalRecord> records = journal.drain();
    const QByteArray id = run.value(QStringLiteral("id")).toString().toLatin1();
    const QStringList inRun = journalMessages(ofRun(records, id));
    std::printf("journal records:\n");
    for (const JournalRecord& record : records) {
        const auto field = record.find("VAZAZEZADUZ_RUN_ID");
        std::printf("  PRIORITY=%s VAZAZEZADUZ_RUN_ID=%s MESSAGE=%s\n", record.at("PRIORITY").constData(),
            field == record.end() ? "-" : field->second.constData(), record.at("MESSAGE").constData());
    }
    ASSERT_FALSE(inRun.isEmpty()) << journalMessages(records).join(u'\n').toStdString();
    EXPECT_EQ(inRun.first(), QStringLiteral("Ažuriranje - START"));
    EXPECT_TRUE(inRun.contains(QStringLiteral("GetFiles")));
    EXPECT_TRUE(inRun.contains(QStringLiteral("Preuzet fajl: Knjige.exe")));
    EXPECT_TRUE(inRun.contains(QStringLiteral("Ažuriranje baza - Završeno"))) << inRun.join(u'\n').toStdString();
    EXPECT_EQ(inRun.last(), QStringLiteral("Ažuriranje - Završeno"));
    for (const JournalRecord& record : ofRun(records, id)) {
        const QByteArray kind = record.count("VAZAZEZADUZ_KIND") ? record.at("VAZAZEZADUZ_KIND") : QByteArray();
        const QByteArray priority = kind == "Greška" ? "3" : kind == "OK" ? "5" : "6";
        EXPECT_EQ(record.at("PRIORITY"), priority) << record.at("MESSAGE").toStdString();
        EXPECT_EQ(record.at("SYSLOG_IDENTIFIER"), QByteArray("vazazezaduz"));
    }
    // The same entries in the run log file, which the journal mirrors.
    const QStringList fileLines = serviceLog();
    for (const QString& message : inRun) {
        EXPECT_FALSE(fileLines.filter(message).isEmpty()) << message.toStdString();
    }
    // The web log heard the five stages in order.
    const QStringList reports = server->reportTexts();
    qsizetype from = 0;
    for (const char* stage : {"New version: start - system check", "New version: files download",
             "New version: db update", "New version: reports update", "New version: end"}) {
        const qsizetype at = reports.indexOf(QString::fromLatin1(stage), from);
        EXPECT_GE(at, 0) << stage << "\n" << reports.join(u'\n').toStdString();
        from = at < 0 ? from : at + 1;
    }
    if (asUser) {
        EXPECT_EQ(QFileInfo(stateFolder + QStringLiteral("/status.json")).owner(), QString::fromLatin1(ServiceUser));
    }
}

// The run that starts inside the window goes on past its end; after it the
// service starts none, however new the offer.
TEST_F(UnattendedE2eTest, ARunGoesOnPastTheWindowsEndAndNoneStartsAfter)
{
    ASSERT_TRUE(journal.bound);
    offerNewVersion(true);
    const QDateTime now = QDateTime::currentDateTime();
    // The window ends at the first minute at least 40 seconds away; the
    // database updater works 20 seconds past it.
    QDateTime end = now.addSecs(40);
    end = QDateTime(end.date(), QTime(end.time().hour(), end.time().minute())).addSecs(60);
    writeInstallation(
        QStringLiteral("Window=%1-%2\nRunReserve=0").arg(clock(now.time().addSecs(-3600)), clock(end.time())));
    writeFile(QFileInfo(updater).path() + QStringLiteral("/standin.ini"),
        QStringLiteral("socket=%1\ndelayMs=%2\n").arg(socketName).arg(now.msecsTo(end) + 20000).toUtf8());
    if (asUser) {
        QProcess::execute(QStringLiteral("chown"),
            {QString::fromLatin1(ServiceUser), QFileInfo(updater).path() + QStringLiteral("/standin.ini")});
    }

    QProcess service;
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VAZAZEZADUZ_CHECK_INTERVAL_MS"), QStringLiteral("1000"));
    // As the unit starts it.
    startProgram(service, {QStringLiteral("--unattended")}, env, headless);
    ASSERT_TRUE(service.waitForStarted());

    QList<JournalRecord> records;
    const auto said = [&](const QString& text) {
        records += journal.drain();
        return !journalMessages(records).filter(text).isEmpty();
    };
    // In the middle of its run, with the downloads, archives and database loaded.
    ASSERT_TRUE(QTest::qWaitFor([&] { return said(QStringLiteral("Ažuriranje baza")); }, 240000))
        << journalMessages(records).join(u'\n').toStdString();
    const MappedLibraries mapped = mappedLibraries(service.processId());
    EXPECT_TRUE(mapped.qtCore);
    EXPECT_EQ(mapped.display, QStringList());
    ASSERT_TRUE(QTest::qWaitFor([&] { return said(QStringLiteral("Ažuriranje - Završeno")); }, 240000))
        << journalMessages(records).join(u'\n').toStdString();
    EXPECT_GT(QDateTime::currentDateTime(), end) << "the run ended inside the window; the test proves nothing";
    EXPECT_EQ(readAll(knjige), newKnjige);

    // A newer offer after the window's end waits for the next one.
    offerNewVersion(false, 3);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return said(QStringLiteral("Nove verzije su ponuđene; ažuriranje počinje u prozoru za ažuriranje")); },
        60000))
        << journalMessages(records).join(u'\n').toStdString();
    QTest::qWait(3000);
    records += journal.drain();
    EXPECT_EQ(journalMessages(records).count(QStringLiteral("Ažuriranje - START")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));

    ::kill(static_cast<pid_t>(service.processId()), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(30000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << service.readAll().toStdString();
    const QJsonObject status = statusJson();
    EXPECT_EQ(status.value(QStringLiteral("verdict")).toString(), QStringLiteral("updates-offered"));
    EXPECT_EQ(status.value(QStringLiteral("lastRun")).toObject().value(QStringLiteral("result")).toString(),
        QStringLiteral("succeeded"));
}

// `vazazezaduz --unattended`, as scripts and an older unit start it: the
// window program hands the same process over to the headless one before it
// loads any window library, and the service works as ever.
TEST_F(UnattendedE2eTest, TheWindowProgramHandsTheServiceOver)
{
    ASSERT_TRUE(journal.bound);
    offerNewVersion(false);
    const QTime now = QTime::currentTime();
    const QString span = clock(now.addSecs(2 * 3600)) + QLatin1Char('-') + clock(now.addSecs(3 * 3600));
    writeInstallation(QStringLiteral("Window=") + span);

    QProcess service;
    startProgram(service, {QStringLiteral("--unattended")});
    ASSERT_TRUE(service.waitForStarted());
    QList<JournalRecord> records;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            records += journal.drain();
            return !journalMessages(records)
                        .filter(QStringLiteral("Nove verzije su ponuđene; ažuriranje počinje u prozoru"))
                        .isEmpty();
        },
        120000))
        << journalMessages(records).join(u'\n').toStdString() << service.readAll().toStdString();
    const qint64 pid = service.processId();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath(),
        QFileInfo(headless).canonicalFilePath());
    const MappedLibraries mapped = mappedLibraries(pid);
    std::printf("Qt libraries mapped by the service (pid %lld): %s\n", static_cast<long long>(pid),
        qPrintable(mapped.qt.join(QStringLiteral(", "))));
    EXPECT_TRUE(mapped.qtCore);
    EXPECT_EQ(mapped.display, QStringList());
    // The run log names the program as the installation knows it.
    EXPECT_FALSE(serviceLog().filter(QLatin1Char('"') + program + QStringLiteral("\" --unattended")).isEmpty())
        << serviceLog().join(u'\n').toStdString();
    // What the service writes is that of a running instance.
    const QJsonObject status = statusJson();
    EXPECT_EQ(status.value(QStringLiteral("verdict")).toString(), QStringLiteral("updates-offered"));

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(service.waitForFinished(30000));
    EXPECT_EQ(service.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(service.exitCode(), 0) << service.readAll().toStdString();
}

// The window program without the headless one beside it says so and ends
// with the shell's code for a command it cannot run.
TEST_F(UnattendedE2eTest, AMissingHeadlessProgramIsSaid)
{
    ASSERT_TRUE(QFile::remove(headless));
    const QString expected = QFileInfo(programFolder).canonicalFilePath() + QStringLiteral("/vazazezaduz-headless");
    for (const QStringList& arguments : {QStringList {QStringLiteral("status")},
             QStringList {QStringLiteral("--unattended"), QStringLiteral("--once")}}) {
        const ServiceEnd end = runOnce(arguments);
        EXPECT_EQ(end.code, 127) << end.output.toStdString();
        EXPECT_TRUE(end.output.contains(QStringLiteral("Program bez prozora '") + expected
            + QStringLiteral("' ne može da se pokrene: fajl ili folder ne postoji")))
            << end.output.toStdString();
    }
}

// A new version of this program, offered to the service: it replaces the
// window program, the same process goes on with the new file (which hands
// over to the headless program again), and that installs the rest.
TEST_F(UnattendedE2eTest, ASelfUpdateGoesOnThroughTheNewWindowProgram)
{
    ASSERT_TRUE(journal.bound);
    // The window program as version 9.0.0.1, which the build's own note (the
    // project's version) is below.
    const QString note = root.filePath(QStringLiteral("note.bin"));
    writeFile(note, elf::packageNote("9.0.0.1"));
    const QString newProgramFile = root.filePath(QStringLiteral("vazazezaduz.new"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("objcopy"),
            {QStringLiteral("--update-section"), QStringLiteral(".note.package=") + note, program, newProgramFile}),
        0);
    const QByteArray newProgram = readAll(newProgramFile);
    addModule(51, program, QStringLiteral("0.1.0.0"));
    offerNewVersion(false, 2,
        "[51]\r\nVer=9.0.0.1\r\nDatVer=8.3.2024\r\nURL=" + serve(QStringLiteral("vazazezaduz"), newProgram).toUtf8()
            + "\r\nSHA256=" + QCryptographicHash::hash(newProgram, QCryptographicHash::Sha256).toHex() + "\r\n");
    writeInstallation(QString());

    const ServiceEnd end = runOnce();
    const QList<JournalRecord> records = journal.drain();
    const QStringList said = journalMessages(records);
    EXPECT_EQ(end.code, 0) << end.output.toStdString() << said.join(u'\n').toStdString();
    EXPECT_EQ(readAll(program), newProgram);
    EXPECT_EQ(readAll(headless), readAll(QStringLiteral(VZ_HEADLESS_PROGRAM)))
        << "the headless program is not a module";
    EXPECT_EQ(readAll(knjige), newKnjige);
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 51")), QStringLiteral("9.0.0.1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT VERZIJA FROM MODUL WHERE ID = 20")), QStringLiteral("1.0.0.2"));
    // Two starts of the program, both under the window program's name.
    const QString started = QStringLiteral("Startup params: \"") + program + QStringLiteral("\" --unattended --once");
    EXPECT_EQ(said.count(started), 2) << said.join(u'\n').toStdString();
    EXPECT_EQ(said.count(QStringLiteral("Preuzet fajl: Knjige.exe")), 1) << said.join(u'\n').toStdString();
}

// A desktop instance in the middle of its run: the service says so and runs
// nothing; once the desktop's run is over, the service finds nothing to do.
TEST_F(UnattendedE2eTest, ADesktopInstanceRunningAtTheSameTime)
{
    ASSERT_TRUE(journal.bound);
    offerNewVersion(true);
    writeInstallation(QString());
    writeFile(QFileInfo(updater).path() + QStringLiteral("/standin.ini"),
        QStringLiteral("socket=%1\ndelayMs=15000\n").arg(socketName).toUtf8());
    // The desktop instance of the same installation, in this process.
    platform.startAnswer = TStartChoice {};
    TfrmVazaZezaduz& desktop = start({});
    ASSERT_TRUE(QTest::qWaitFor([&desktop] { return controlsOf(desktop).btnStart->isEnabled(); }, 30000));
    // A copy outside the package keeps its run logs beside the program, which
    // the desktop made as root here: the service's user must write there too.
    if (asUser) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("chown"),
                      {QString::fromLatin1(ServiceUser), programFolder + QStringLiteral("/Log")}),
            0);
    }

    QProcess service;
    bool started = false;
    // Started once the desktop's run holds the lock; it may well end while
    // the desktop waits for the database updater.
    QTimer::singleShot(3000, [&] {
        startProgram(service, {QStringLiteral("--unattended"), QStringLiteral("--once")});
        started = true;
    });
    controlsOf(desktop).btnStart->click();
    ASSERT_TRUE(waitForRun(desktop));
    ASSERT_TRUE(started) << "the desktop's run was over within 3 seconds; the test proves nothing";
    ASSERT_TRUE(service.state() == QProcess::NotRunning || service.waitForFinished(120000));
    const ServiceEnd during {service.exitCode(), QString::fromUtf8(service.readAll())};

    EXPECT_EQ(during.code, 10) << during.output.toStdString();
    const QStringList said = journalMessages(journal.drain());
    EXPECT_FALSE(said.filter(QStringLiteral("Ažuriranje je već u toku u drugom primerku programa; servis ga ne "
                                            "pokreće"))
                     .isEmpty())
        << said.join(u'\n').toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("Ažuriranje - START")));
    EXPECT_EQ(readAll(knjige), newKnjige) << "the desktop's run installed it";

    // The real database updater records the CONFIG version it brought; the stand-in does not.
    db->exec(QStringLiteral("UPDATE MODUL SET VERZIJA = '2.1.0.8' WHERE ID = 99"));
    const ServiceEnd after = runOnce();
    const QStringList afterwards = journalMessages(journal.drain());
    EXPECT_EQ(after.code, 0) << after.output.toStdString() << afterwards.join(u'\n').toStdString();
    EXPECT_FALSE(afterwards.contains(QStringLiteral("Ažuriranje - START")));
}

} // namespace
} // namespace vz::test
