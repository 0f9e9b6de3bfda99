// Resource figures of the resident program: a demo installation on an embedded
// CONFIG database, our update server on 127.0.0.1 offering nothing newer, and
// "vazazezaduz -m" left alone for a minute (offscreen). Prints the average CPU
// of one core, the peak resident memory and the checks the server saw.
// Usage: bench_resident [--seconds <n>] [--keep <folder>]
#include "config/firebird/FbConnection.h"
#include "config/firebird/FbDatabaseCreator.h"
#include "config/firebird/FbStatement.h"
#include "config/firebird/FbTransaction.h"
#include "pebuilder/PeBuilder.h"
#include "support/RegionalSettings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <stdexcept>

namespace {

constexpr double kCpuGoalPercent = 1.0;
constexpr double kMemoryGoalMb = 60.0;
// Start-up work is left out of the steady figure: it is measured from here on.
constexpr qint64 kSettleMs = 10000;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// CPU seconds (user + system) of a process, from /proc/<pid>/stat.
double cpuSeconds(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        throw std::runtime_error("cannot read /proc/<pid>/stat of the program");
    }
    // After the command name: state is field 3, utime field 14, stime field 15.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13) {
        throw std::runtime_error("unexpected /proc/<pid>/stat");
    }
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "Vm...:" figure of /proc/<pid>/status in MB.
double statusMb(qint64 pid, const QByteArray& key)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    throw std::runtime_error("no " + key.toStdString() + " in /proc/<pid>/status");
}

// A child process that is ended (SIGTERM, then SIGKILL) when the object goes.
class Child {
public:
    Child(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
        const QString& outputFile)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(outputFile);
        m_process.setStandardErrorFile(outputFile, QIODevice::Append);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            throw std::runtime_error("cannot start " + program.toStdString());
        }
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    void end()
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

private:
    QProcess m_process;
};

// The installation the program runs on: embedded CONFIG database, two modules,
// the installation file with 127.0.0.1 as the only ping host.
void prepareInstallation(const QDir& work, const QString& updateLocation)
{
    const QString databasePath = work.filePath(QStringLiteral("config.fdb"));
    QFile schema(QStringLiteral(VZ_SCHEMA_FILE));
    if (!schema.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the schema file");
    }
    const vz::ConnectionSettings settings {QString(), databasePath, QStringLiteral("SYSDBA"), QString()};
    vz::createConfigDatabase(settings, QString::fromUtf8(schema.readAll()));

    const QString documents = work.filePath(QStringLiteral("Dokumenti"));
    QDir().mkpath(documents);
    const QList<std::pair<int, QString>> modules {{1, work.filePath(QStringLiteral("Programi/Merkantor.exe"))},
        {2, work.filePath(QStringLiteral("Programi/Kelvara.exe"))}};
    vz::pe::PeOptions options;
    options.fileVersion = {4, 2, 0, 118};
    for (const auto& [id, file] : modules) {
        writeFile(file, vz::pe::buildPe(options));
    }

    vz::FbConnection connection;
    connection.setSettings(settings);
    connection.open();
    vz::FbTransaction transaction(connection);
    vz::FbStatement statement(connection, transaction);
    const auto exec = [&statement](const QString& sql, const QVariantMap& params) {
        statement.close();
        statement.setSql(sql);
        for (auto it = params.cbegin(); it != params.cend(); ++it) {
            statement.setParam(it.key(), it.value());
        }
        statement.execute();
    };
    const QString insertModule = QStringLiteral(
        "INSERT INTO MODUL (ID, FAJL, VERZIJA, LAST_UPD, KORISTI_SE) VALUES (:id, :fajl, :verzija, :datum, 1)");
    for (const auto& [id, file] : modules) {
        exec(insertModule,
            {{QStringLiteral("id"), id}, {QStringLiteral("fajl"), file}, {QStringLiteral("verzija"), QVariant()},
                {QStringLiteral("datum"), QVariant()}});
    }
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
    statement.close();
    transaction.commit();
    connection.close();

    writeFile(work.filePath(QStringLiteral("program/vazazezaduz.conf")),
        "[Database]\nServer=\nDatabase=" + databasePath.toUtf8() + "\nUser=SYSDBA\n\n[Network]\nPingHosts=127.0.0.1\n");
}

// Offers exactly what is installed, so every check finds nothing newer. The date
// is written in the regional format the program (same environment) reads.
QByteArray descriptionOfferingNothingNewer()
{
    const QByteArray date
        = vz::RegionalSettings::fromSystem().formatDateTime(QDateTime(QDate(2026, 10, 1), QTime(9, 0))).toUtf8();
    return "[1]\r\nVer=4.2.0.118\r\nDatVer=" + date + "\r\n[2]\r\nVer=4.2.0.118\r\nDatVer=" + date
        + "\r\n[99]\r\nVer=1.0.0.12\r\nDatVer=" + date + "\r\n";
}

int countLines(const QString& path, const QByteArray& line)
{
    int count = 0;
    for (const QByteArray& l : readFile(path).split('\n')) {
        count += l == line ? 1 : 0;
    }
    return count;
}

struct Options {
    int seconds = 60;
    QString keep;
};

Options parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--seconds")) {
            options.seconds = std::max(5, arguments[i + 1].toInt());
        } else if (arguments[i] == QLatin1String("--keep")) {
            options.keep = arguments[i + 1];
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(QCoreApplication::arguments());
    QTemporaryDir temporary;
    const QDir work(options.keep.isEmpty() ? temporary.path() : QFileInfo(options.keep).absoluteFilePath());
    try {
        if (!options.keep.isEmpty() && work.exists()) {
            throw std::runtime_error("--keep wants a folder that does not exist yet");
        }
        for (const char* folder : {"program", "server/update", "user-config", "firebird-lock", "work"}) {
            QDir().mkpath(work.filePath(QString::fromLatin1(folder)));
        }
        QDir().mkpath(work.filePath(QStringLiteral("runtime")));
        QFile::setPermissions(work.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The embedded engine of this process and of the program share one lock folder.
        qputenv("FIREBIRD_LOCK", work.filePath(QStringLiteral("firebird-lock")).toLocal8Bit());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), work.filePath(QStringLiteral("user-config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.filePath(QStringLiteral("runtime")));
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), work.filePath(QStringLiteral("firebird-lock")));

        const QString readyFile = work.filePath(QStringLiteral("work/server.port"));
        const QString accessLog = work.filePath(QStringLiteral("work/access.txt"));
        const QString reports = work.filePath(QStringLiteral("work/reports.txt"));
        Child server(QStringLiteral(VZ_UPDATE_SERVER),
            {QStringLiteral("--root"), work.filePath(QStringLiteral("server")), QStringLiteral("--port"),
                QStringLiteral("0"), QStringLiteral("--ready-file"), readyFile, QStringLiteral("--access-log"),
                accessLog, QStringLiteral("--reports"), reports},
            environment, work.filePath(QStringLiteral("work/server.out")));
        const QDeadlineTimer serverDeadline(20000);
        while (readFile(readyFile).trimmed().isEmpty() && server.running() && !serverDeadline.hasExpired()) {
            QThread::msleep(20);
        }
        const int port = readFile(readyFile).trimmed().toInt();
        if (port <= 0) {
            throw std::runtime_error("the update server did not start");
        }

        prepareInstallation(work, QStringLiteral("127.0.0.1:%1/update/update.txt").arg(port));
        writeFile(work.filePath(QStringLiteral("server/update/update.txt")), descriptionOfferingNothingNewer());
        const QString program = work.filePath(QStringLiteral("program/vazazezaduz"));
        if (!QFile::copy(QStringLiteral(VZ_PROGRAM), program)) {
            throw std::runtime_error("cannot copy the program");
        }

        QElapsedTimer clock;
        clock.start();
        Child resident(program, {QStringLiteral("-m")}, environment, work.filePath(QStringLiteral("work/program.out")));
        const qint64 pid = resident.pid();
        const QByteArray checkLine = "GET /update/update.txt 200";
        std::optional<qint64> firstCheckMs;
        std::optional<std::pair<qint64, double>> settled; // (ms, CPU seconds) when start-up is over
        double lastCpu = 0;
        const qint64 durationMs = qint64(options.seconds) * 1000;
        while (clock.elapsed() < durationMs && resident.running()) {
            QThread::msleep(50);
            const qint64 now = clock.elapsed();
            lastCpu = cpuSeconds(pid);
            if (!firstCheckMs && countLines(accessLog, checkLine) > 0) {
                firstCheckMs = now;
            }
            if (!settled && now >= kSettleMs) {
                settled = std::make_pair(now, lastCpu);
            }
        }
        if (!resident.running()) {
            throw std::runtime_error(
                "the program ended early; see " + work.filePath(QStringLiteral("work/program.out")).toStdString());
        }
        const qint64 wallMs = clock.elapsed();
        const double cpu = cpuSeconds(pid);
        const double peakMb = statusMb(pid, "VmHWM");
        const double rssMb = statusMb(pid, "VmRSS");
        resident.end();
        server.end();
        const int checks = countLines(accessLog, checkLine);
        const int requests = int(readFile(accessLog).count('\n'));

        const double cpuPercent = 100.0 * cpu / (double(wallMs) / 1000.0);
        std::printf("resident program (vazazezaduz -m, platform offscreen), %.1f s, nothing newer on offer:\n",
            double(wallMs) / 1000.0);
        std::printf("  CPU, whole run:            %.3f %% of one core (%.2f s CPU)   goal < %.0f %%: %s\n", cpuPercent,
            cpu, kCpuGoalPercent, cpuPercent < kCpuGoalPercent ? "met" : "MISSED");
        if (settled && wallMs > settled->first) {
            const double steady = 100.0 * (cpu - settled->second) / (double(wallMs - settled->first) / 1000.0);
            std::printf("  CPU, after the first %.0f s: %.3f %% of one core\n", double(kSettleMs) / 1000.0, steady);
        }
        std::printf("  peak resident memory:      %.1f MB (VmHWM; %.1f MB at the end)   goal < %.0f MB: %s\n", peakMb,
            rssMb, kMemoryGoalMb, peakMb < kMemoryGoalMb ? "met" : "MISSED");
        std::printf("  checks seen by the server: %d (GET of the update description file; %d requests in all)\n",
            checks, requests);
        if (firstCheckMs) {
            std::printf("  first check after:         %.2f s from the process start\n", double(*firstCheckMs) / 1000.0);
        } else {
            std::printf("  first check after:         none came\n");
        }
        std::printf("  (time to the shown window: bench_startup)\n");
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_resident: %s\n", error.what());
        return 1;
    }
}
