/*
 * Gives a benchmark what it needs to run the real program as a separate process, all below one
 * work folder. prepareInstallation lays down the database, the module files and the configuration
 * that names that database; programEnvironment returns the environment to start the program with
 * and also changes this process's own. Child owns one started process, and XvfbDisplay builds on
 * it to run an X server and learn its display number. Setup failures that are checked for end in a
 * std::runtime_error.
 */
#include "common/BenchInstallation.h"

#include "config/DM.h"
#include "dbsetup/FbDatabaseCreator.h"
#include "pebuilder/PeBuilder.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <stdexcept>

namespace vz::bench {

// A file that cannot be opened gives the same empty result as an empty one; XvfbDisplay relies on
// this while it polls.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so callers can name a path in a folder that does not exist
// yet. A short write throws too.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

void prepareInstallation(const QDir& work, const QString& updateLocation, const QString& schemaFile)
{
    const QString databasePath = work.filePath(QStringLiteral("config.fdb"));
    QFile schema(schemaFile);
    // Opened before the database is created, so an unreadable schema stops the setup with nothing
    // made yet.
    if (!schema.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the schema file");
    }
    const vz::ConnectionSettings settings {QString(), databasePath, QStringLiteral("SYSDBA"), QString()};
    vz::createConfigDatabase(settings, QString::fromUtf8(schema.readAll()));

    const QString documents = work.filePath(QStringLiteral("Dokumenti"));
    QDir().mkpath(documents);
    // This one list drives both the files written and the MODUL rows, so the paths in the database
    // match those on disk.
    const QList<std::pair<int, QString>> modules {{1, work.filePath(QStringLiteral("Programi/Merkantor.exe"))},
        {2, work.filePath(QStringLiteral("Programi/Kelvara.exe"))}};
    vz::pe::PeOptions options;
    options.fileVersion = {4, 2, 0, 118};
    for (const auto& [id, file] : modules) {
        writeFile(file, vz::pe::buildPe(options));
    }

    vz::TDM1 dm(settings);
    dm.openConfig();
    const auto exec = [&dm](const QString& sql, const QVariantMap& params) { dm.executeWrite(sql, params); };
    const QString insertModule = QStringLiteral(
        "INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (:id, :fajl, :verzija, :datum, 1)");
    // Both modules are entered with null for version and date, although the files themselves were
    // built with version 4.2.0.118.
    for (const auto& [id, file] : modules) {
        exec(insertModule,
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), QVariant()},
                {QStringLiteral("datum"), QVariant()}});
    }
    // A fixed date, not the current time, so that every run starts from the same rows.
    const QDateTime installed(QDate(2026, 10, 1), QTime(9, 0));
    exec(insertModule,
        {{QStringLiteral("id"), 99}, {QStringLiteral("fajl"), documents},
            {QStringLiteral("verzija"), QStringLiteral("1.0.0.12")}, {QStringLiteral("datum"), installed}});
    exec(QStringLiteral("INSERT INTO ALIAS (ID, VERSION, LAST_UPD) VALUES (1, :v, :d)"),
        {{QStringLiteral("v"), QStringLiteral("7.3.0.5")}, {QStringLiteral("d"), installed}});
    const QString insertParameter = QStringLiteral("INSERT INTO PARAMETRI (NAZIV, VREDNOST) VALUES (:n, :v)");
    exec(insertParameter,
        {{QStringLiteral("n"), QStringLiteral("autoupd_file_url")}, {QStringLiteral("v"), updateLocation}});
    exec(insertParameter,
        {{QStringLiteral("n"), QStringLiteral("custid")}, {QStringLiteral("v"), QStringLiteral("BENCH")}});

    // Names the same database file that was created above; the two must stay the same path.
    writeFile(work.filePath(QStringLiteral("program/vazazezaduz.conf")),
        "[Database]\nServer=\nDatabase=" + databasePath.toUtf8() + "\nUser=SYSDBA\n\n[Network]\nPingHosts=127.0.0.1\n");
}

QProcessEnvironment programEnvironment(const QDir& work)
{
    for (const char* folder : {"user-config", "firebird-lock"}) {
        QDir().mkpath(work.filePath(QString::fromLatin1(folder)));
    }
    QDir().mkpath(work.filePath(QStringLiteral("runtime")));
    // XDG_RUNTIME_DIR has to be accessible to its owner alone (mode 0700), which mkpath does not
    // ensure.
    QFile::setPermissions(work.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The embedded engine of this process and of the program share one lock folder.
    qputenv("FIREBIRD_LOCK", work.filePath(QStringLiteral("firebird-lock")).toLocal8Bit());
    // Starts from this process's environment, so PATH and the rest stay; the three inserts replace
    // just the folders that must not be the user's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("user-config")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), work.filePath(QStringLiteral("firebird-lock")));
    return environment;
}

Child::Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
    const QString& outputFile)
{
    m_process.setProgram(program);
    m_process.setArguments(arguments);
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(outputFile);
    // Append, because both streams share one file that the call before has already started anew.
    m_process.setStandardErrorFile(outputFile, QIODevice::Append);
    m_process.start();
    // If this throws, ~Child does not run, but m_process is still destroyed as a finished member.
    if (!m_process.waitForStarted(10000)) {
        throw std::runtime_error("cannot start " + program.toStdString());
    }
}

Child::~Child()
{
    end();
}

// Can be called early and again by the destructor: a process that is no longer running returns at
// once. Otherwise it blocks for up to 10 s after the polite request and up to 5 s after the kill.
void Child::end()
{
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

namespace {

// Checked here because Child starts the shell, and the shell starts well even where Xvfb is not
// installed.
QString requireXvfb()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        throw std::runtime_error("Xvfb is needed for a figure on an X server");
    }
    return QStringLiteral("sh");
}

} // namespace

// The shell is there to open descriptor 3 on a file, where Xvfb writes the display number it
// picked. With exec, Xvfb takes the shell's place, so the signals from Child::end reach the server
// itself.
XvfbDisplay::XvfbDisplay(const QProcessEnvironment& environment, const QDir& work)
    : m_server(requireXvfb(),
        {QStringLiteral("-c"),
            QStringLiteral("exec Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>'%1'")
                .arg(work.filePath(QStringLiteral("xvfb.display")))},
        environment, work.filePath(QStringLiteral("xvfb.out")))
{
    const QString displayFile = work.filePath(QStringLiteral("xvfb.display"));
    const QDeadlineTimer deadline(20000);
    // The shell creates the file before Xvfb writes to it, so the wait is for content, not for the
    // file to exist.
    while (readFile(displayFile).trimmed().isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    const QByteArray number = readFile(displayFile).trimmed();
    if (number.isEmpty()) {
        // m_server is complete by now, so its destructor ends the process when this throws.
        throw std::runtime_error("Xvfb did not start");
    }
    // The file's "97" and line end become ":97".
    m_name = QStringLiteral(":") + QString::fromLatin1(number);
}

} // namespace vz::bench
