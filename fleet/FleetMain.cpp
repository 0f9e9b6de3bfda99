// vazazezaduz-fleet: the vendor's fleet service.
//
//   vazazezaduz-fleet [--config /etc/vazazezaduz-fleet.conf] [--port N] [--print-port]
//
// Exit codes: 0 stopped by a signal; 2 wrong usage; 3 the configuration, the
// database or the address could not be used.
#include "fleet/FleetConfig.h"
#include "fleet/FleetServer.h"
#include "fleet/FleetStore.h"
#include "fleet/PostgresDatabase.h"
#include "fleet/SqliteDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <memory>
#include <semaphore.h>
#include <thread>

namespace {

// Global because a signal handler receives nothing but the signal number. The handler posts it and
// main() waits on it.
sem_t g_stopSignal;

void onSignal(int)
{
    sem_post(&g_stopSignal); // async-signal-safe
}

std::unique_ptr<vz::fleet::SqlDatabase> openDatabase(const vz::fleet::FleetConfig& config)
{
    if (!config.postgres.isEmpty()) {
        return std::make_unique<vz::fleet::PostgresDatabase>(config.postgres);
    }
    // SQLite can create a missing database file but not the directories above it, so they are made
    // first.
    QDir().mkpath(QFileInfo(config.sqlitePath).absolutePath());
    return std::make_unique<vz::fleet::SqliteDatabase>(config.sqlitePath);
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    QString configPath = QStringLiteral("/etc/vazazezaduz-fleet.conf");
    // Marks that no --port was given; 0 cannot serve for that, being an accepted port value.
    int port = -1;
    bool printPort = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // An option that needs a value but stands last matches no branch and ends in the usage
        // message with code 2.
        if (argument == QStringLiteral("--config") && i + 1 < arguments.size()) {
            configPath = arguments.at(++i);
        } else if (argument == QStringLiteral("--port") && i + 1 < arguments.size()) {
            bool ok = false;
            port = arguments.at(++i).toInt(&ok);
            if (!ok || port < 0 || port > 65535) {
                std::fputs("vazazezaduz-fleet: --port traži broj od 0 do 65535\n", stderr);
                return 2;
            }
        } else if (argument == QStringLiteral("--print-port")) {
            printPort = true;
        } else {
            std::fputs("Upotreba: vazazezaduz-fleet [--config <fajl>] [--port N] [--print-port]\n", stderr);
            return 2;
        }
    }
    try {
        vz::fleet::FleetConfig config = vz::fleet::FleetConfig::read(configPath);
        if (port >= 0) {
            config.port = port;
        }
        // Declared before the server that is given it, so it is destroyed after the server.
        vz::fleet::FleetStore store(openDatabase(config));
        vz::fleet::FleetServer server(config, store);
        // The log is imported before the server starts. A path that names no existing file is
        // passed over and does not stop the start-up.
        if (!config.importLog.isEmpty() && QFileInfo(config.importLog).isFile()) {
            const qint64 count = server.intake().importNginxLog(config.importLog);
            std::fprintf(stderr, "vazazezaduz-fleet: iz loga '%s' preuzeto je %lld izveštaja\n",
                qPrintable(config.importLog), static_cast<long long>(count));
        }
        // The semaphore must exist before a handler can post it, and the handlers are in place
        // before start(). A signal that arrives while the server starts is therefore kept as a
        // count and ends the wait below at once.
        sem_init(&g_stopSignal, 0, 0);
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        server.start();
        std::fprintf(stderr, "vazazezaduz-fleet: sluša na %s:%d, baza %s\n", qPrintable(config.listen), server.port(),
            qPrintable(store.kind()));
        // The number comes from the server because the configured one may be 0. It is flushed
        // since output to a pipe is buffered, and a reader would otherwise wait for it until the
        // program ends.
        if (printPort) {
            std::printf("%d\n", server.port());
            std::fflush(stdout);
        }
        // sem_wait fails when a handler interrupts it, so it is repeated until a post has really
        // been taken.
        while (sem_wait(&g_stopSignal) != 0) { }
        server.stop();
    } catch (const std::exception& error) {
        // By now unwinding has already destroyed the server and the store, if they were made.
        std::fprintf(stderr, "vazazezaduz-fleet: %s\n", error.what());
        return 3;
    }
    return 0;
}
