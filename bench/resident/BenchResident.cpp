// Resource figures of the resident program: a demo installation on an embedded
// CONFIG database, our update server on 127.0.0.1 offering nothing newer, and
// "vazazezaduz -m" left alone, checking every 3 s. Prints the resident memory
// at a sixth of the run and at its end (by default at 10 and 60 minutes), the
// growth between them, the CPU per check after the first sample and the checks
// the server saw.
// At the end it prints what the resident memory is made of, by mapping.
// Usage: bench_resident [--minutes <n>] [--short] [--x] [--tray] [--server] [--interval <ms>] [--keep <folder>]
//                       [--program <another build>]
//   --short     two minutes (samples at 20 s and 2 min): a quick look, not the goal's figure
//   --x         on an X server of its own (Xvfb) instead of the offscreen platform
//   --tray      on Xvfb with a tray host (trayer), as a customer's desktop has: the window waits hidden in
//               the tray; without one it waits minimised, and a minimised window keeps its picture in memory
//   --server    the CONFIG database through the Firebird server on 127.0.0.1 (as installed, Server=localhost)
//               instead of the embedded engine; needs root and ISC_PASSWORD (tools/firebird-server.sh)
//   --interval  checks every <ms> instead of every 3 s (the program's VAZAZEZADUZ_CHECK_INTERVAL_MS); the run
//               is shortened in the same ratio, so it makes the checks of --minutes at 3 s in less time
#include "common/BenchInstallation.h"
#include "support/RegionalSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using vz::bench::Child;
using vz::bench::readFile;
using vz::bench::writeFile;
using vz::bench::XvfbDisplay;

// Through the Firebird server, as installed; the embedded engine adds its own.
constexpr double MemoryGoalServerMib = 45.0;
constexpr double MemoryGoalEmbeddedMib = 50.0;
constexpr double CpuPerCheckGoalMs = 2.0;
// The interval the program is taken to use when none is passed to it. It is also the upper limit
// of --interval and the base of the time scale in main, so it has to match the program's own
// default.
constexpr int ProgramCheckIntervalMs = 3000;

// CPU seconds (user + system) of a process, from /proc/<pid>/stat.
double cpuSeconds(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The command name stands in parentheses and may itself contain spaces or ')', so the split
    // starts after the last ')'.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0) {
        throw std::runtime_error("cannot read /proc/<pid>/stat of the program");
    }
    // After the command name: state is field 3, utime field 14, stime field 15.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Index 12 is the highest one read below, hence at least 13 fields.
    if (fields.size() < 13) {
        throw std::runtime_error("unexpected /proc/<pid>/stat");
    }
    // Index 0 is field 3, so index 11 is field 14 and index 12 is field 15. Both count from the
    // start of the process; callers take differences.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    // The kernel counts in clock ticks: at 100 ticks per second, 250 ticks are 2.5 s.
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A "Vm...:" figure of /proc/<pid>/status in MiB.
double statusMib(qint64 pid, const QByteArray& key)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        // The colon makes the key match as a whole name. "VmRSS:   46080 kB" then gives 46080 /
        // 1024 = 45.0 MiB.
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    throw std::runtime_error("no " + key.toStdString() + " in /proc/<pid>/status");
}

// A figure of /proc/<pid>/smaps_rollup in MiB.
double rollupMib(qint64 pid, const QByteArray& key)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split('\n')) {
        // Without the colon, "Pss" would also match longer names such as "Pss_Anon".
        if (line.startsWith(key + ':')) {
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    throw std::runtime_error("no " + key.toStdString() + " in /proc/<pid>/smaps_rollup");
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

// Compares whole lines, so a request logged with another path or status is not counted.
int countLines(const QString& path, const QByteArray& line)
{
    int count = 0;
    for (const QByteArray& l : readFile(path).split('\n')) {
        count += l == line ? 1 : 0;
    }
    return count;
}

struct Options {
    double minutes = 60;
    // Only changes the heading of the report; the length of the run is set through minutes.
    bool shortRun = false;
    bool x = false;
    bool tray = false;
    bool server = false;
    int intervalMs = ProgramCheckIntervalMs;
    // Empty means a temporary folder that is deleted at the end.
    QString keep;
    QString program = QStringLiteral(VZ_PROGRAM);
};

// Reads from left to right, and the later option wins: "--short --minutes 5" runs five minutes but
// is still labelled as short. Unknown arguments, and an option whose value is missing at the end,
// are passed over silently.
Options parseOptions(const QStringList& arguments)
{
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--minutes") && hasValue) {
            // Text that is not a number becomes 0 and is raised to half a minute.
            options.minutes = std::max(0.5, arguments[++i].toDouble());
        } else if (argument == QLatin1String("--program") && hasValue) {
            options.program = arguments[++i];
        } else if (argument == QLatin1String("--keep") && hasValue) {
            options.keep = arguments[++i];
        } else if (argument == QLatin1String("--short")) {
            options.shortRun = true;
            options.minutes = 2;
        } else if (argument == QLatin1String("--x")) {
            options.x = true;
        } else if (argument == QLatin1String("--tray")) {
            // The tray host needs an X server, so --tray turns on --x as well.
            options.x = true;
            options.tray = true;
        } else if (argument == QLatin1String("--server")) {
            options.server = true;
        } else if (argument == QLatin1String("--interval") && hasValue) {
            // Zero or unreadable text ends up at 50 ms, and nothing above the standard interval is
            // accepted, so the time scale in main stays at or below 1.
            options.intervalMs = std::clamp(arguments[++i].toInt(), 50, ProgramCheckIntervalMs);
        }
    }
    return options;
}

// What a mapping of /proc/<pid>/smaps belongs to, by the file's name.
QString groupOf(const QString& path)
{
    // The order of the tests matters: the heap is picked out before the other bracketed names,
    // such as "[stack]", are put down to the kernel, and only real paths reach the table.
    if (path.isEmpty()) {
        return QStringLiteral("anonymous: malloc arenas of threads, thread stacks, engine pools");
    }
    if (path == QLatin1String("[heap]")) {
        return QStringLiteral("anonymous: main malloc heap");
    }
    if (path.startsWith(u'[')) {
        return QStringLiteral("kernel: ") + path;
    }
    const QString name = path.section(u'/', -1);
    struct Group {
        const char* name;
        std::vector<const char*> prefixes;
    };
    // The first matching prefix decides. Two positions have a meaning: index 4 must stay the fonts
    // group, which is used by number below, and the last entry takes whatever matches nothing. The
    // dot in "libc." and "libm." keeps names such as "libcurl" or "libcrypto" out of the run-time
    // group.
    static const std::vector<Group> groups {
        {"Qt", {"libQt6"}},
        {"Firebird client, embedded engine and its lock files",
            {"libfbclient", "libEngine", "libfbtrace", "libfbintl", "libSrp", "libLegacy", "libudr", "libtommath",
                "libtomcrypt", "fb_", "fb12_", "firebird"}},
        {"libcurl with its TLS, Kerberos, LDAP and SSH dependencies",
            {"libcurl", "libssl", "libcrypto", "libgnutls", "libnettle", "libhogweed", "libgmp", "libp11-kit",
                "libtasn1", "libkrb5", "libk5crypto", "libgssapi", "libcom_err", "libkeyutils", "libldap", "liblber",
                "libsasl2", "libssh2", "librtmp", "libnghttp2", "libidn2", "libpsl", "libunistring", "libbrotli",
                "libresolv", "libffi"}},
        {"ICU", {"libicu"}},
        {"fonts: fontconfig, FreeType, HarfBuzz, font files and caches",
            {"libfontconfig", "libfreetype", "libharfbuzz", "libgraphite2", "libpng", "libexpat", "libbz2"}},
        {"X11, XCB, OpenGL dispatch", {"libX", "libxcb", "libxkb", "libGL", "libEGL", "libOpenGL", "libSM", "libICE"}},
        {"C and C++ run-time", {"libc.", "libstdc++", "libm.", "libgcc_s", "ld-linux", "libgomp"}},
        {"GLib, D-Bus, systemd, compression, others", {}},
    };
    // main copies the tested build to this name, so the test also holds for a build given with
    // --program.
    if (name == QLatin1String("vazazezaduz")) {
        return QStringLiteral("the program itself");
    }
    // Font files and caches are known by their folder, as their own names follow no common prefix.
    if (path.contains(QLatin1String("/fontconfig/")) || path.contains(QLatin1String("/fonts/"))) {
        return QString::fromLatin1(groups[4].name);
    }
    for (const Group& group : groups) {
        for (const char* prefix : group.prefixes) {
            if (name.startsWith(QLatin1String(prefix))) {
                return QString::fromLatin1(group.name);
            }
        }
    }
    return QString::fromLatin1(groups.back().name);
}

// Resident memory by group and by file, from the text of /proc/<pid>/smaps.
void printBreakdown(const QByteArray& smaps)
{
    std::map<QString, qint64> byGroup;
    std::map<QString, qint64> byFile;
    qint64 anonymous = 0;
    // The mapping whose figures are being read. A header line sets it and the "Rss:" line after it
    // uses it, so the lines must be taken in order.
    QString path;
    for (const QByteArray& line : smaps.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A header line starts with an address range such as "7f00-7f10" and has five fields, or
        // six and more with a path. The figure lines start with a name ending in a colon.
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            // The path runs from the sixth field to the end of the line, so a name with spaces
            // stays whole. Without a path the value must become empty, or an anonymous mapping
            // would be charged to the file before it.
            path = fields.size() >= 6 ? QString::fromUtf8(line.mid(line.indexOf(fields[5]))).trimmed() : QString();
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            // A library is mapped in several pieces, each with its own "Rss:" line in kB; adding
            // by name brings them together.
            byGroup[groupOf(path)] += fields[1].toLongLong();
            byFile[path.isEmpty() ? QStringLiteral("[anonymous]") : path.section(u'/', -1)] += fields[1].toLongLong();
        } else if (fields.size() >= 2 && fields[0] == "Anonymous:") {
            // This also counts the changed private pages of mapped files, so it need not equal the
            // sum of the groups called anonymous.
            anonymous += fields[1].toLongLong();
        }
    }
    // A map is ordered by its key, so the pairs are copied into a vector to sort them by size.
    const auto descending = [](const std::map<QString, qint64>& map) {
        std::vector<std::pair<QString, qint64>> sorted(map.cbegin(), map.cend());
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
        return sorted;
    };
    // Each "Rss:" line goes into exactly one group, so the sum over the groups is the resident
    // memory of the whole process.
    qint64 total = 0;
    for (const auto& [group, kb] : byGroup) {
        total += kb;
    }
    std::printf("  what the resident memory is made of (/proc/<pid>/smaps, %.1f MiB, %.1f MiB of it anonymous):\n",
        static_cast<double>(total) / 1024.0, static_cast<double>(anonymous) / 1024.0);
    for (const auto& [group, kb] : descending(byGroup)) {
        std::printf("    %6.2f MiB  %s\n", static_cast<double>(kb) / 1024.0, qPrintable(group));
    }
    std::printf("  the largest by file:\n");
    const auto files = descending(byFile);
    for (std::size_t i = 0; i < std::min<std::size_t>(16, files.size()); ++i) {
        std::printf("    %6.2f MiB  %s\n", static_cast<double>(files[i].second) / 1024.0, qPrintable(files[i].first));
    }
}

// The CONFIG database handed to the Firebird server: the server runs as its own user.
void handToServer(const QDir& work, QProcessEnvironment& environment)
{
    // Checked before anything is changed, so a missing password leaves the database and the
    // folders as they were.
    if (qEnvironmentVariableIsEmpty("ISC_PASSWORD")) {
        throw std::runtime_error("--server needs ISC_PASSWORD (eval \"$(bash tools/firebird-server.sh)\")");
    }
    const passwd* user = ::getpwnam("firebird");
    if (user == nullptr) {
        throw std::runtime_error("--server needs the firebird user of the Firebird server");
    }
    // The file must exist by now, so prepareInstallation has to run before this function;
    // otherwise chown fails.
    const QString database = work.filePath(QStringLiteral("config.fdb"));
    if (::chown(QFile::encodeName(database).constData(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("--server needs root to hand the database to the server");
    }
    // The server's user must reach the file: open up only our own folders below the temp folder, and only
    // ever add bits (a chmod of /tmp to 0755 once broke every other user's sockets there).
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    // Both sides are canonical paths, so a symbolic link in the temp path does not stop the
    // comparison from matching. The temp folder itself is where the walk ends and is not changed.
    for (QDir folder(work.canonicalPath()); folder.absolutePath() != temp && !folder.isRoot(); folder.cdUp()) {
        const QByteArray path = QFile::encodeName(folder.absolutePath());
        struct stat status { };
        // The present mode is read first so that the new bits are added to it: 0700 becomes 0755,
        // while 1777 stays 1777.
        if (::stat(path.constData(), &status) == 0) {
            ::chmod(path.constData(), (status.st_mode & 07777) | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH);
        }
    }
    writeFile(work.filePath(QStringLiteral("program/vazazezaduz.conf")),
        "[Database]\nServer=127.0.0.1\nDatabase=" + database.toUtf8()
            + "\nUser=SYSDBA\n\n[Network]\nPingHosts=127.0.0.1\n");
    // The password goes to the program through its environment and is not written into the
    // configuration above. This changes the caller's object, so it must happen before the program
    // is started.
    environment.insert(QStringLiteral("ISC_PASSWORD"), qEnvironmentVariable("ISC_PASSWORD"));
}

// The program looks for a tray once, at its start.
void waitForTrayHost(const QProcessEnvironment& environment)
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Each attempt is a new process, as the search looks once and ends. xdotool exits with 0
        // when it finds a window; a failed start or an attempt of over five seconds counts as not
        // found yet.
        QProcess search;
        search.setProcessEnvironment(environment);
        search.start(
            QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")});
        if (search.waitForFinished(5000) && search.exitStatus() == QProcess::NormalExit && search.exitCode() == 0) {
            return;
        }
        QThread::msleep(100);
    }
    throw std::runtime_error("the tray host (trayer, found by xdotool) did not start");
}

// One measurement of the running program. CPU time and checks are running totals, so only the
// difference between two samples says something about the time between them.
struct Sample {
    qint64 ms = 0;
    double cpu = 0;
    double rssMib = 0;
    int checks = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(QCoreApplication::arguments());
    QTemporaryDir temporary;
    // Made absolute because the paths built from it are handed to other processes and written into
    // configuration.
    const QDir work(options.keep.isEmpty() ? temporary.path() : QFileInfo(options.keep).absoluteFilePath());
    try {
        // An existing folder is refused, so a run never mixes its files and logs with those of an
        // earlier one.
        if (!options.keep.isEmpty() && work.exists()) {
            throw std::runtime_error("--keep wants a folder that does not exist yet");
        }
        for (const char* folder : {"program", "server/update", "work"}) {
            QDir().mkpath(work.filePath(QString::fromLatin1(folder)));
        }
        QProcessEnvironment environment = vz::bench::programEnvironment(work);
        const QString temporaryFiles = work.filePath(QStringLiteral("tmp"));
        QDir().mkpath(temporaryFiles);
        // A folder of its own makes it possible to count at the end what the program left behind.
        environment.insert(QStringLiteral("TMPDIR"), temporaryFiles);
        // Both stay empty without --x. The tray host is declared after the display, so it is
        // destroyed first, while its X server still exists.
        std::optional<XvfbDisplay> display;
        std::optional<Child> trayHost;
        if (options.x) {
            display.emplace(environment, QDir(work.filePath(QStringLiteral("work"))));
            environment.insert(QStringLiteral("DISPLAY"), display->name());
            // A platform set here would override Qt's own choice; without it Qt goes by DISPLAY.
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            if (options.tray) {
                trayHost.emplace(QStringLiteral("trayer"),
                    QStringList {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                        QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                        QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
                        QStringLiteral("24")},
                    environment, work.filePath(QStringLiteral("work/trayer.out")));
                // Must come before the program starts, because a tray that appears later would not
                // be noticed.
                waitForTrayHost(environment);
            }
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }

        const QString readyFile = work.filePath(QStringLiteral("work/server.port"));
        const QString accessLog = work.filePath(QStringLiteral("work/access.txt"));
        const QString reports = work.filePath(QStringLiteral("work/reports.txt"));
        // No fixed port is asked for; the number in use is read back from the ready file.
        Child server(QStringLiteral(VZ_UPDATE_SERVER),
            {QStringLiteral("--root"), work.filePath(QStringLiteral("server")), QStringLiteral("--port"),
                QStringLiteral("0"), QStringLiteral("--ready-file"), readyFile, QStringLiteral("--access-log"),
                accessLog, QStringLiteral("--reports"), reports},
            environment, work.filePath(QStringLiteral("work/server.out")));
        const QDeadlineTimer serverDeadline(20000);
        // Ends when the port is written, when the server has exited or after 20 seconds. An empty
        // file converts to port 0 below, so one test covers both kinds of failure.
        while (readFile(readyFile).trimmed().isEmpty() && server.running() && !serverDeadline.hasExpired()) {
            QThread::msleep(20);
        }
        const int port = readFile(readyFile).trimmed().toInt();
        if (port <= 0) {
            throw std::runtime_error("the update server did not start");
        }

        // Needs the port, since the update address is part of the installation; that is why the
        // server is started first.
        vz::bench::prepareInstallation(
            work, QStringLiteral("127.0.0.1:%1/update/update.txt").arg(port), QStringLiteral(VZ_SCHEMA_FILE));
        writeFile(work.filePath(QStringLiteral("server/update/update.txt")), descriptionOfferingNothingNewer());
        // Comes after the installation is prepared, as it hands over the database created there,
        // and before the program starts, as it sets the configuration and password it will use.
        if (options.server) {
            handToServer(work, environment);
        }
        if (options.intervalMs != ProgramCheckIntervalMs) {
            environment.insert(QStringLiteral("VAZAZEZADUZ_CHECK_INTERVAL_MS"), QString::number(options.intervalMs));
        }
        const QString program = work.filePath(QStringLiteral("program/vazazezaduz"));
        // QFile::copy does not overwrite and returns false if the target exists.
        if (!QFile::copy(options.program, program)) {
            throw std::runtime_error("cannot copy the program");
        }

        // Started just before the program, so all sample times count from its start.
        QElapsedTimer clock;
        clock.start();
        Child resident(program, {QStringLiteral("-m")}, environment, work.filePath(QStringLiteral("work/program.out")));
        const qint64 pid = resident.pid();
        // The complete line with its status, so only checks that were answered with 200 count.
        const QByteArray checkLine = "GET /update/update.txt 200";
        // Works only while the program runs: its /proc entries go away with it, and the helpers
        // then throw. The braces evaluate from left to right, so the time is taken first.
        const auto sample = [&] {
            return Sample {clock.elapsed(), cpuSeconds(pid), statusMib(pid, "VmRSS"), countLines(accessLog, checkLine)};
        };
        // With --interval 300 the scale is 0.1: 60 minutes become 360,000 ms of real time, and the
        // first sample is due after 60,000 ms, with about as many checks as in the full run.
        const double timeScale = static_cast<double>(options.intervalMs) / ProgramCheckIntervalMs;
        const qint64 durationMs = static_cast<qint64>(options.minutes * 60000 * timeScale);
        const qint64 firstSampleMs = durationMs / 6;
        std::optional<Sample> first;
        // Every tenth of the run too, to show where growth stops.
        QList<Sample> tenths;
        while (clock.elapsed() < durationMs && resident.running()) {
            // Short sleeps until the first sample bring it close to its due time; afterwards fewer
            // wake-ups are enough.
            QThread::msleep(first ? 200 : 50);
            if (!first && clock.elapsed() >= firstSampleMs) {
                first = sample();
            }
            // The list's size tells which tenth is due next: with two samples stored, the third is
            // due at 3/10 of the run. It stops at nine, because the final sample is added as the
            // tenth.
            if (clock.elapsed() >= (tenths.size() + 1) * durationMs / 10 && tenths.size() < 9) {
                tenths.append(sample());
            }
        }
        // The loop also ends when the program exits, so this separates a finished run from a
        // broken one. Without a first sample there is nothing to compare with.
        if (!resident.running() || !first) {
            throw std::runtime_error(
                "the program ended early; see " + work.filePath(QStringLiteral("work/program.out")).toStdString());
        }
        // Everything read from /proc has to be collected before resident.end(), including the
        // smaps text that is only evaluated at the end of the report.
        const Sample last = sample();
        const double peakMib = statusMib(pid, "VmHWM");
        const double proportionalMib = rollupMib(pid, "Pss");
        const QByteArray smaps = readFile(QStringLiteral("/proc/%1/smaps").arg(pid));
        // The program is ended before the server, so it does not run on without an answer to its
        // checks.
        resident.end();
        server.end();

        const auto minutes = [](qint64 ms) { return static_cast<double>(ms) / 60000.0; };
        // Converts real time back to the time of 3-second checks: at a scale of 0.1, 6 real
        // minutes are shown as 60.
        const auto checkMinutes = [&](qint64 ms) { return minutes(ms) / timeScale; };
        std::printf("resident program (vazazezaduz -m, platform %s, CONFIG database %s), %.1f min%s, nothing newer "
                    "on offer:\n",
            options.tray ? "xcb on Xvfb with a tray host" : (options.x ? "xcb on Xvfb" : "offscreen"),
            options.server ? "through the Firebird server on 127.0.0.1" : "on the embedded engine", minutes(last.ms),
            options.shortRun ? " (SHORT MODE: a quick look, not the figure of the goal)" : "");
        if (options.intervalMs != ProgramCheckIntervalMs) {
            std::printf("  a check every %d ms instead of 3 s: the minutes below are those of 3-s checks "
                        "(%.1f min of real time)\n",
                options.intervalMs, minutes(last.ms));
        }
        std::printf("  resident memory at %5.1f min: %.1f MiB (VmRSS)\n", checkMinutes(first->ms), first->rssMib);
        // The goal depends on the database engine, since the embedded one runs inside the measured
        // process.
        const double memoryGoalMib = options.server ? MemoryGoalServerMib : MemoryGoalEmbeddedMib;
        // The verdict uses the last sample; the peak is printed for information only.
        std::printf("  resident memory at %5.1f min: %.1f MiB (VmRSS; peak %.1f MiB)   goal < %.0f MiB: %s\n",
            checkMinutes(last.ms), last.rssMib, peakMib, memoryGoalMib, last.rssMib < memoryGoalMib ? "met" : "MISSED");
        std::printf("  its proportional share:    %.1f MiB (Pss: a page another process maps too counts in part; "
                    "the kernel keeps such pages however the program releases them)\n",
            proportionalMib);
        // For example, 2 MiB more over 1000 checks is 2 * 1024 / 1000, about 2.0 kB per check.
        // Without a new check the figure is 0 instead of a division by zero.
        std::printf("  growth between them:       %+.2f MiB (%+.1f kB per check)\n", last.rssMib - first->rssMib,
            last.checks > first->checks ? (last.rssMib - first->rssMib) * 1024.0 / (last.checks - first->checks) : 0.0);
        const int checks = last.checks - first->checks;
        if (checks > 0) {
            // Taking the difference leaves out the cost of starting up: 1.5 s more CPU over 1000
            // checks is 1.5 ms per check.
            const double perCheckMs = 1000.0 * (last.cpu - first->cpu) / checks;
            std::printf("  CPU per check:             %.2f ms (%d checks, %.2f s CPU, after the first sample)   goal < "
                        "%.0f ms: %s\n",
                perCheckMs, checks, last.cpu - first->cpu, CpuPerCheckGoalMs,
                perCheckMs < CpuPerCheckGoalMs ? "met" : "MISSED");
        }
        // The second number counts every line of the access log, whatever was requested and
        // however it was answered.
        std::printf("  checks seen by the server: %d (GET of the update description file; %d requests in all)\n",
            last.checks, static_cast<int>(readFile(accessLog).count('\n')));
        // Hidden files count too; subfolders and their contents do not.
        std::printf("  files left in the program's temporary folder: %lld\n",
            static_cast<long long>(QDir(temporaryFiles).entryList(QDir::Files | QDir::Hidden).size()));
        std::printf("  by tenths of the run (min of 3-s checks: MiB):");
        tenths.append(last);
        for (const Sample& tenth : tenths) {
            std::printf(" %.0f: %.2f", checkMinutes(tenth.ms), tenth.rssMib);
        }
        std::printf("\n");
        printBreakdown(smaps);
        // A missed goal only shows in the text. The exit code is 1 for errors that kept the run
        // from being measured, so a script has to read the output for the verdict.
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_resident: %s\n", error.what());
        return 1;
    }
}
