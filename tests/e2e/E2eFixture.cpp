#include "E2eFixture.h"

#include "app/WindowRunStages.h"
#include "logging/RunLog.h"
#include "logging/RunLogFile.h"
#include "platform/Clock.h"
#include "tools/pebuilder/PeBuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStringDecoder>
#include <QThread>
#include <QTimeZone>

namespace vz::test {

namespace {

SystemClock& systemClock()
{
    // Lives until the process ends, so the reference given to a window outlasts any fixture.
    static SystemClock clock;
    return clock;
}

// A copy of a program beside a behaviour file that names our socket.
void installStandin(const QString& source, const QString& target, const QString& socketName)
{
    QDir().mkpath(QFileInfo(target).path());
    // QFile::copy does not overwrite an existing target, and it carries the permissions over,
    // which keeps the copy executable.
    ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    writeFile(QFileInfo(target).path() + QStringLiteral("/standin.ini"),
        QStringLiteral("socket=%1\n").arg(socketName).toUtf8());
}

} // namespace

// The server is given port 0 and reports the real one through the ready file. If it does not
// start, or no port appears within 15 seconds, m_port stays 0 and started() is false; nothing is
// thrown.
UpdateServerProcess::UpdateServerProcess(const QString& root, const QString& workFolder)
    : m_reportsFile(workFolder + QStringLiteral("/reports.txt"))
{
    const QString readyFile = workFolder + QStringLiteral("/server.port");
    // A file left from an earlier server would be read as the new port.
    QFile::remove(readyFile);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VZ_UPDATE_SERVER),
        {QStringLiteral("--root"), root, QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--reports"),
            m_reportsFile, QStringLiteral("--ready-file"), readyFile});
    if (!m_process.waitForStarted(10000)) {
        return;
    }
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && m_port == 0) {
        QFile ready(readyFile);
        if (ready.open(QIODevice::ReadOnly)) {
            // An empty or unreadable number converts to 0, which keeps the loop polling.
            m_port = QString::fromUtf8(ready.readAll()).trimmed().toInt();
        }
        QThread::msleep(20);
    }
}

// Asks the child to end and waits up to 5 seconds before killing it; the second wait collects the
// killed process.
UpdateServerProcess::~UpdateServerProcess()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString UpdateServerProcess::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

// Rereads the file at each call, so a test can poll it. A file that cannot be opened counts as no
// reports.
QStringList UpdateServerProcess::reports() const
{
    QFile file(m_reportsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

InProcessUpdateServer::InProcessUpdateServer(QString root)
    : m_root(std::move(root))
{
    http.setHandler(QStringLiteral("/update/update.txt"), [this](const TestHttpServer::Request&) {
        TestHttpServer::Reply reply;
        QFile file(m_root + QStringLiteral("/update/update.txt"));
        // With no description on disk the reply has an empty body.
        reply.body = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return reply;
    });
    TestHttpServer::Reply acknowledged;
    acknowledged.body = "1";
    http.setReply(QStringLiteral("/logs/writelogfile.php"), acknowledged);
}

bool InProcessUpdateServer::started() const
{
    return http.port() > 0;
}

QString InProcessUpdateServer::url(const QString& path) const
{
    return http.url(path);
}

// Rebuilds the line format of the server process from the recorded requests. The last field is
// "ok" whatever mid holds, as mid is not checked here.
QStringList InProcessUpdateServer::reports() const
{
    QStringList lines;
    for (const auto& request : http.requestsFor(QStringLiteral("/logs/writelogfile.php"))) {
        lines << request.query.value(QStringLiteral("txt")) + QStringLiteral("\t")
                + request.query.value(QStringLiteral("mid")) + QStringLiteral("\tok");
    }
    return lines;
}

QStringList UpdateServer::reportTexts() const
{
    QStringList texts;
    for (const QString& line : reports()) {
        // Takes the text before the first tab, then drops everything up to the first space:
        // "[KUPAC-7] New version" becomes "New version". A customer id containing a space would
        // leave its tail in the text.
        texts << line.section(QLatin1Char('\t'), 0, 0).section(QLatin1Char(' '), 1);
    }
    return texts;
}

void E2eFixture::SetUp()
{
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    programFolder = base + QStringLiteral("/Programi/Vazazezaduz");
    documents = base + QStringLiteral("/Dokumenti");
    updater = base + QStringLiteral("/Programi/Zovarir/Zovarir");
    listograf = base + QStringLiteral("/Programi/Listograf/Listograf");
    serverRoot = base + QStringLiteral("/server");
    for (const QString& folder :
        {programFolder, documents, serverRoot + QStringLiteral("/update"), serverRoot + QStringLiteral("/files")}) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // The process id keeps test processes running at the same time off each other's socket.
    socketName = QStringLiteral("vz-e2e-%1").arg(QCoreApplication::applicationPid());
    installStandin(QStringLiteral(VZ_STANDIN_DBUPDATER), updater, socketName);
    installStandin(QStringLiteral(VZ_STANDIN_LISTOGRAF), listograf, socketName);

    // Comes after the folders it serves and before the database, which stores its address with a
    // port known only now. Being called from SetUp and not a constructor, makeServer reaches a
    // derived fixture's override.
    server = makeServer(serverRoot, base);
    ASSERT_TRUE(server->started()) << "the update server did not come up";

    db = std::make_unique<TestDatabase>();
    db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('autoupd_file_url', :url)"),
        {{QStringLiteral("url"), server->url(QStringLiteral("/update/update.txt"))}});
    db->exec(QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES ('custid', 'KUPAC-7')"));
    addModule(50, updater);
    addModule(14, listograf);
    // Module 99 is a folder, not a program, so its version is given here.
    addModule(99, documents, QStringLiteral("2.1.0.7"));
    const QDateTime installed(QDate(2024, 1, 15), QTime(10, 20, 30));
    db->exec(QStringLiteral("UPDATE MODUL SET LAST_UPD = :d WHERE ID = 99"), {{QStringLiteral("d"), installed}});
    db->exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (1, '7.3.0.5', :d)"),
        {{QStringLiteral("d"), installed}});
    dm = std::make_unique<TDM1>(db->settings());
    settings = std::make_unique<QSettingsStore>(base + QStringLiteral("/user.ini"));
    // Points the window at the same test database that db fills and dm reads.
    install.server = db->settings().server;
    install.database = db->settings().database;
    // Pinging loopback keeps the tests independent of a network.
    install.pingHosts = QStringList {QStringLiteral("127.0.0.1")};
}

// Override to serve the installation differently, as the fleet test does with nginx. The work
// folder takes the server's own files, such as the reports and the port.
std::unique_ptr<UpdateServer> E2eFixture::makeServer(const QString& serverFolder, const QString& workFolder)
{
    return std::make_unique<UpdateServerProcess>(serverFolder, workFolder);
}

void E2eFixture::TearDown()
{
    // The window goes first, while the server it talks to is still up.
    window.reset();
    server.reset();
}

void E2eFixture::writeProgram(const QString& path, quint16 a, quint16 b, quint16 c, quint16 d) const
{
    pe::PeOptions options;
    options.fileVersion = {a, b, c, d};
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, pe::buildPe(options));
}

void E2eFixture::addModule(int id, const QString& file, const QVariant& version) const
{
    db->exec(QStringLiteral("INSERT INTO MODUL (ID, FAJL, VERZIJA, KORISTI_SE) VALUES (:id, :fajl, :verzija, 1)"),
        {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), version}});
}

// Returns the address to put in a description's URL line. With InProcessUpdateServer the answer
// must also be set on http, since that server reads just the description from the folder.
QString E2eFixture::serve(const QString& name, const QByteArray& content) const
{
    writeFile(serverRoot + QStringLiteral("/files/") + name, content);
    return server->url(QStringLiteral("/files/") + name);
}

void E2eFixture::offer(const QByteArray& description) const
{
    writeFile(serverRoot + QStringLiteral("/update/update.txt"), description);
}

// Builds and opens the window on what the test has prepared. To start again, reset window first:
// otherwise the new one is constructed while the old one still exists.
TfrmVazaZezaduz& E2eFixture::start(const QStringList& arguments)
{
    RunPlatform run = platform.make(root.filePath(QStringLiteral("autostart")));
    run.resultSocketName = socketName;
    run.stages = makeWindowRunStages;
    const ProgramInfo program = ProgramInfo::fromArguments(programFolder + QStringLiteral("/vazazezaduz"), arguments);
    auto icon = std::make_unique<FakeTrayIcon>(FakeTrayIcon::Desktop::WithTray);
    // Taken before the icon moves into the window, which owns it from then on; tray is invalid
    // once the window is reset.
    tray = icon.get();
    window = std::make_unique<TfrmVazaZezaduz>(MainWindowServices {*dm, systemClock(), messages, *settings, install,
                                                   serbianRegionalSettings(), program, std::move(run)},
        std::move(icon));
    // An ASSERT cannot be used in a function that returns a value, so a failed FormCreate is
    // recorded and the test goes on.
    EXPECT_TRUE(window->FormCreate()) << messages.errors.join(QLatin1Char('|')).toStdString();
    return *window;
}

// Queries through the program's own connection, not the test's.
QString E2eFixture::scalar(const QString& sql) const
{
    dm->openConfig(); // a self-restart leaves the connection closed
    return QueryScalar(&dm->DBConfig, sql, 0, serbianRegionalSettings());
}

// Needs a live window, because the path comes from its run log; read the lines before resetting
// it.
QStringList E2eFixture::logLines() const
{
    QStringDecoder decoder("windows-1250");
    const QString text = decoder.decode(readAll(window->runLog()->file()->path()));
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace vz::test
