// Two figures of the resident update check, each the way the program checked
// before (a new client and a whole download every time, on the window's
// thread) and the way it checks now (one client kept, conditional requests,
// the download on a thread of its own):
//  1. what the publisher's server sees per hour of resident idle (a check
//     every 3 s, nothing new published), for one installation and for 1,000,
//     counted by nginx itself ($request_length, $bytes_sent, $connection);
//  2. the longest time the event loop went without processing events while
//     checking every 3 s against a server that answers after 2 s.
// Usage: bench_wire [--checks <n>] [--seconds <n>]
#include "discovery/check/DescriptionFetch.h"
#include "platform/http/PlainHttpClient.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

constexpr int CheckIntervalMs = 3000;
// 3,600,000 ms over 3000 ms gives 1200 checks an hour, the factor that scales the per-check
// averages.
constexpr int ChecksPerHour = 3600 * 1000 / CheckIntervalMs;
// Serves as both user and group id for nginx when the bench runs as root.
constexpr uid_t Nobody = 65534;

// Creates missing parent folders first, and treats a short write as a failure so that no server is
// started on a truncated file.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        throw std::runtime_error("cannot write " + path.toStdString());
    }
}

// Binding to port 0 lets the kernel choose a free port, which getsockname then reads back. The
// socket is closed again because nginx has to bind the port itself. Returns 0 when a step fails.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// A description of a dozen modules, as a publisher's might be.
QByteArray description()
{
    // Ids 10 to 21 make twelve sections. The same bytes come out at every call, so the size
    // printed by wireFigures matches the file that was served.
    QByteArray text;
    for (int id = 10; id < 22; ++id) {
        text += "[" + QByteArray::number(id)
            + "]\r\nVer=4.2.0.119\r\nDatVer=8.3.2024\r\nURL=http://updates.invalid/files/Modul" + QByteArray::number(id)
            + ".exe\r\nSHA256=" + QByteArray(64, 'a') + "\r\nSize=2480640\r\n";
    }
    return text;
}

// nginx (unprivileged) serving `root` on a free loopback port, logging per request
// "<connection> <request bytes> <bytes sent> <status>".
class Nginx {
public:
    // Returns only once nginx has written its pid file, so a caller can request url() straight
    // away. Throws when the folders cannot be handed over or nginx does not come up in time.
    Nginx(const QString& prefix, const QString& root)
        : m_prefix(prefix)
    {
        QDir().mkpath(prefix + QStringLiteral("/logs"));
        QDir().mkpath(prefix + QStringLiteral("/tmp"));
        // As root, nginx is started under the Nobody id and must still create its pid file, logs
        // and temporary files, so the prefix and both folders change owner before the start.
        if (::geteuid() == 0) {
            for (const QString& path : {prefix, prefix + QStringLiteral("/logs"), prefix + QStringLiteral("/tmp")}) {
                if (::chown(QFile::encodeName(path).constData(), Nobody, Nobody) != 0) {
                    throw std::runtime_error("chown failed");
                }
            }
        }
        m_port = freeLoopbackPort();
        // "daemon off" keeps nginx in the foreground, so the process id held by m_process is the
        // one the destructor has to signal. The temporary paths are moved under the prefix because
        // an unprivileged user may not write to the built-in ones. The field order in log_format
        // is what costOf reads by position.
        const QString config
            = QStringLiteral("daemon off;\nworker_processes 1;\npid %1/nginx.pid;\nerror_log %1/logs/error.log warn;\n"
                             "events { worker_connections 64; }\n"
                             "http {\n"
                             "  client_body_temp_path %1/tmp/b; proxy_temp_path %1/tmp/p; fastcgi_temp_path %1/tmp/f;\n"
                             "  uwsgi_temp_path %1/tmp/u; scgi_temp_path %1/tmp/s;\n"
                             "  log_format counted '$connection $request_length $bytes_sent $status';\n"
                             "  server { listen 127.0.0.1:%2; root %3; etag on;\n"
                             "    access_log %1/logs/access.log counted; }\n"
                             "}\n")
                  .arg(prefix)
                  .arg(m_port)
                  .arg(root);
        writeFile(prefix + QStringLiteral("/nginx.conf"), config.toUtf8());
        QStringList arguments {QStringLiteral("-p"), prefix, QStringLiteral("-c"),
            prefix + QStringLiteral("/nginx.conf"), QStringLiteral("-e"), prefix + QStringLiteral("/logs/error.log")};
        QString program = QStringLiteral("/usr/sbin/nginx");
        // setpriv drops the user, group and supplementary groups and then executes nginx in its
        // own place, so the process id stays valid for the destructor. The arguments already
        // collected for nginx follow the program name.
        if (::geteuid() == 0) {
            arguments = QStringList {QStringLiteral("--reuid=%1").arg(Nobody), QStringLiteral("--regid=%1").arg(Nobody),
                            QStringLiteral("--clear-groups"), QStringLiteral("--"), program}
                + arguments;
            program = QStringLiteral("setpriv");
        }
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(program, arguments);
        // The pid file is the sign that the configuration was accepted; it is polled every 20 ms
        // for at most 10 s.
        const QDeadlineTimer deadline(10000);
        while (!QFile::exists(prefix + QStringLiteral("/nginx.pid"))) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                throw std::runtime_error("nginx did not start (is nginx-light installed?)");
            }
            QThread::msleep(20);
        }
        // The pid file can appear before the worker process takes requests, hence a further short
        // pause.
        QThread::msleep(200);
    }
    // SIGTERM makes nginx shut down quickly. Waiting for its end matters because the temporary
    // folder holding its logs is removed after this object.
    ~Nginx()
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        m_process.waitForFinished(5000);
    }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    // Reads the whole log afresh at each call. Dropping empty parts removes the piece after the
    // last newline, so the number of entries equals the number of logged requests. An unreadable
    // log gives an empty list.
    QStringList log() const
    {
        QFile file(m_prefix + QStringLiteral("/logs/access.log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

private:
    QString m_prefix;
    QProcess m_process;
    int m_port = 0;
};

// Holds totals while costOf reads the log, and averages per check once it returns.
struct WireCost {
    double requests = 0;
    double bytes = 0; // both ways, headers included
    double connections = 0;
};

// Connections are counted as distinct values of the first field, since requests on a kept
// connection repeat its number. With 200 checks, a new connection each time gives 1.0 per check,
// while one kept throughout gives 0.005. The number of checks must be above zero, as it divides
// all three totals.
WireCost costOf(const QStringList& lines, int checks)
{
    WireCost cost;
    QSet<QString> connections;
    for (const QString& line : lines) {
        const QStringList fields = line.split(u' ');
        connections.insert(fields.value(0));
        cost.bytes += fields.value(1).toDouble() + fields.value(2).toDouble();
        cost.requests += 1;
    }
    cost.connections = connections.size();
    cost.requests /= checks;
    cost.bytes /= checks;
    cost.connections /= checks;
    return cost;
}

// Scales per-check averages to an hour, then to 1,000 installations. One request per check is 1200
// requests an hour, and 1200 * 1000 / 3600 prints as 333 requests a second.
void printCost(const char* name, const WireCost& perCheck)
{
    const double requests = perCheck.requests * ChecksPerHour;
    const double bytes = perCheck.bytes * ChecksPerHour;
    std::printf("%-7s 1 installation: %7.0f requests/h, %9.0f bytes/h (%.1f KB/h), %6.0f new connections/h\n", name,
        requests, bytes, bytes / 1024.0, perCheck.connections * ChecksPerHour);
    std::printf("%-7s 1,000 installations: %.0f requests/s, %.1f MB/h, %.1f new connections/s\n", name,
        requests * 1000 / 3600, bytes * 1000 / (1024.0 * 1024.0), perCheck.connections * ChecksPerHour * 1000 / 3600);
}

// Runs both ways against the same nginx and splits its log by line count: what was logged before
// the second loop belongs to "before", the rest to "now". The two loops must therefore stay in
// this order and never overlap.
void wireFigures(int checks)
{
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("root"));
    writeFile(root + QStringLiteral("/update/update.txt"), description());
    // A temporary folder is open to its owner alone. When root owns it, nginx under the Nobody id
    // needs read and search permission here to reach the served file.
    if (::geteuid() == 0) {
        QFile::setPermissions(folder.path(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther
                | QFile::ReadGroup | QFile::ExeGroup);
    }
    // Declared after the folder, so nginx is stopped before its files are deleted.
    const Nginx nginx(folder.filePath(QStringLiteral("nginx")), root);
    vz::DescriptionRequest request;
    request.location = nginx.url(QStringLiteral("/update/update.txt"));

    // Before: a new client and an unconditional download at every check.
    for (int i = 0; i < checks; ++i) {
        vz::PlainHttpClient client;
        // Anything but a full download aborts the bench; a failed check would otherwise lower the
        // average unnoticed.
        if (vz::fetchDescription(client, request).outcome != vz::FetchedDescription::Outcome::Received) {
            throw std::runtime_error("the description did not come");
        }
    }
    // nginx logs a request after answering it, so the client can be ahead of the log. Without the
    // pause, a late line of the first loop would be counted under "now".
    QThread::msleep(300);
    const qsizetype beforeLines = nginx.log().size();
    // Now: one client kept, the validators of the last full reading sent.
    vz::PlainHttpClient client;
    // The copy starts without validators, so the first check is a full download and supplies them.
    // With 200 checks and an unchanged file, the "now" average holds one full answer and 199 short
    // ones.
    vz::DescriptionRequest conditional = request;
    for (int i = 0; i < checks; ++i) {
        const vz::FetchedDescription result = vz::fetchDescription(client, conditional);
        if (result.outcome == vz::FetchedDescription::Outcome::Received) {
            conditional.conditions.ifNoneMatch = result.etag;
            conditional.conditions.ifModifiedSince = result.lastModified;
        } else if (result.outcome != vz::FetchedDescription::Outcome::NotModified) {
            throw std::runtime_error("the check failed");
        }
    }
    // The same wait for the log, this time for the last lines of the second loop.
    QThread::msleep(300);
    const QStringList lines = nginx.log();
    std::printf("Description file: %lld bytes; %d checks each way, a check every %d s = %d checks/h\n",
        static_cast<long long>(description().size()), checks, CheckIntervalMs / 1000, ChecksPerHour);
    printCost("before", costOf(lines.mid(0, beforeLines), checks));
    printCost("now", costOf(lines.mid(beforeLines), checks));
}

// An in-process server that answers the description after 2 s.
class SlowServer {
public:
    // The port is bound before the thread starts, so url() is valid as soon as the constructor
    // returns. The loop then waits until the server is really running, because the destructor's
    // stop() has to find a running server to end.
    SlowServer()
    {
        m_server.Get("/update/update.txt", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            response.set_content(description().toStdString(), "text/plain");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // stop() makes the listening call return, which lets the thread finish; destroying a thread
    // that was not joined would terminate the program.
    ~SlowServer()
    {
        m_server.stop();
        m_thread.join();
    }
    SlowServer(const SlowServer&) = delete;
    SlowServer& operator=(const SlowServer&) = delete;
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/update/update.txt").arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The longest gap between two turns of the event loop while checks run
// every 3 s for `seconds`.
qint64 longestStallMs(bool onWorker, int seconds, const QString& url, int& checksDone)
{
    // Measures with a 1 ms timer as a heartbeat: whatever blocks the loop delays its next tick,
    // and the largest distance between two ticks is the result. The count in checksDone starts
    // again at zero for each call.
    vz::DescriptionRequest request;
    request.location = url;
    vz::PlainHttpClient client;
    // The fetcher is given a factory instead of the client above, so the two ways of checking do
    // not share a client.
    vz::DescriptionFetcher fetcher([] { return std::make_unique<vz::PlainHttpClient>(); });
    checksDone = 0;
    QObject::connect(&fetcher, &vz::DescriptionFetcher::fetched, [&checksDone] { ++checksDone; });

    QTimer checks;
    checks.setInterval(CheckIntervalMs);
    // The direct call holds this thread until the answer is there, about 2 s, and no timer can
    // fire meanwhile. The other branch only starts the download, and its check is counted when
    // fetched is emitted, so one still under way at the end is not included.
    QObject::connect(&checks, &QTimer::timeout, [&] {
        if (onWorker) {
            fetcher.start(request);
        } else {
            vz::fetchDescription(client, request);
            ++checksDone;
        }
    });
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer turns;
    turns.setInterval(1);
    // Ticks at 3000 ms and then at 5003 ms make a gap of 2003 ms.
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    // The first check comes after one full interval, so a run shorter than 3 s measures an idle
    // loop.
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    // Started before the timers, because the first gap is measured from zero on this clock.
    clock.start();
    checks.start();
    turns.start();
    loop.exec();
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int checks = 200;
    int seconds = 60;
    const QStringList arguments = QCoreApplication::arguments();
    // Options are read in pairs of name and value. A last name without a value is ignored, as is a
    // pair with an unknown name.
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QStringLiteral("--checks")) {
            checks = arguments[i + 1].toInt();
        } else if (arguments[i] == QStringLiteral("--seconds")) {
            seconds = arguments[i + 1].toInt();
        }
    }
    try {
        std::printf("== What the server sees per hour of resident idle (nothing new published)\n");
        wireFigures(checks);
        std::printf("\n== Longest event-loop stall, a check every 3 s for %d s, server answering after 2 s\n", seconds);
        // One server serves both measurements, so the two figures differ only in where the
        // download runs.
        const SlowServer server;
        int done = 0;
        const qint64 before = longestStallMs(false, seconds, server.url(), done);
        std::printf("before (download on the loop's thread): %lld ms longest stall, %d checks\n",
            static_cast<long long>(before), done);
        const qint64 now = longestStallMs(true, seconds, server.url(), done);
        std::printf("now    (download on its own thread):    %lld ms longest stall, %d checks\n",
            static_cast<long long>(now), done);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_wire: %s\n", error.what());
        return 1;
    }
    return 0;
}
