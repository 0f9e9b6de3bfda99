// The update server of the demo, the end-to-end tests and the benchmarks.
// Listens on 127.0.0.1 only; see ServerOptions::usage().
#include "tools/updateserver/LineFile.h"
#include "tools/updateserver/ReportLog.h"
#include "tools/updateserver/ServerOptions.h"
#include "tools/updateserver/StaticFolder.h"
#include "tools/updateserver/TerminationSignals.h"
#include "tools/updateserver/UpdateServer.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

using namespace vz::updateserver;

namespace {

// Written whole or not at all, so a script waiting for the file never reads half a number.
void writeReadyFile(const QString& path, int port)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(port) + '\n') < 0 || !file.commit()) {
        throw std::runtime_error("cannot write the ready file " + path.toStdString());
    }
}

// Serves on a thread of its own while the calling thread waits for a termination signal.
int serveUntilSignal(
    UpdateServer& server, const TerminationSignals& termination, const ServerOptions& options, int port)
{
    const pthread_t mainThread = pthread_self();
    std::atomic<bool> finished = false;
    std::atomic<bool> stopping = false;
    bool served = false;
    std::thread serving([&] {
        served = server.run();
        finished = true;
        // Only an unexpected end has to wake the waiting thread.
        if (!stopping) {
            TerminationSignals::wakeUp(mainThread);
        }
    });
    // stop() has no effect before the server runs, so wait for that first.
    while (!server.isRunning() && !finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!finished) {
        std::printf("listening on 127.0.0.1:%d\n", port);
        std::fflush(stdout);
        if (!options.readyFile.isEmpty()) {
            writeReadyFile(options.readyFile, port);
        }
        if (termination.wait() != SIGUSR1) {
            stopping = true;
            server.stop();
        }
    }
    serving.join();
    if (!served) {
        std::fprintf(stderr, "vazazezaduz-update-server: the server stopped unexpectedly\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // First, so that the server's threads inherit the blocked signals.
    const TerminationSignals termination;
    // A client that hangs up must not end the server.
    std::signal(SIGPIPE, SIG_IGN);

    const QCoreApplication app(argc, argv);
    ServerOptions options;
    try {
        options = ServerOptions::parse(QCoreApplication::arguments().mid(1));
    } catch (const OptionError& error) {
        std::fprintf(stderr, "vazazezaduz-update-server: %s\n%s", error.what(), ServerOptions::usage());
        return 2;
    }

    try {
        const StaticFolder folder(options.root);
        std::optional<LineFile> reportFile;
        std::optional<ReportLog> reports;
        if (!options.reportsFile.isEmpty()) {
            reportFile.emplace(options.reportsFile);
            reports.emplace(*reportFile);
        }
        std::optional<LineFile> accessLog;
        if (!options.accessLogFile.isEmpty()) {
            accessLog.emplace(options.accessLogFile);
        }
        UpdateServer server(folder, reports ? &*reports : nullptr, accessLog ? &*accessLog : nullptr);
        server.forwardReportsTo(options.forwardReportsPort);
        const int port = server.bind(options.port);
        return serveUntilSignal(server, termination, options, port);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "vazazezaduz-update-server: %s\n", error.what());
        return 1;
    }
}
