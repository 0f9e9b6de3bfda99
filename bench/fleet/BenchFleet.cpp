// The fleet service taking the reports of 1,000 simulated installations on
// loopback, each report on a connection of its own as the program sends it:
// reports per second sustained, answer latency (median, 99th percentile), and
// every report counted in the store, on SQLite and on PostgreSQL. Run by
// hand, not a test: bench_fleet [--installations N] [--sqlite-only]
#include "PostgresServer.h"
#include "fleet/FleetServer.h"
#include "fleet/FleetStore.h"
#include "fleet/PostgresDatabase.h"
#include "fleet/SqliteDatabase.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Sizes Messages as well as the sending loop; with 7 the goal below is 70,000 reports in 600 s,
// about 116.7 per second.
constexpr int ReportsPerRun = 7;
constexpr int Senders = 32; // installations reporting at the same moment
// A whole fleet's run: 10,000 installations, 7 reports each, within 10 minutes.
constexpr double GoalReportsPerSecond = 10000.0 * ReportsPerRun / 600.0;

// Sent in this order. The second and the last text are the same, so an installation sends one
// identical query twice, and both count towards the expected total.
const char* const Messages[ReportsPerRun]
    = {"New version: offered modulid: 14, version: 4.2.0.120", "New version: start - system check",
        "New version: files download", "New version: updated modulid: 14, new version: 4.2.0.120",
        "New version: db and reports update skiped. no new db updates", "New version: end",
        "New version: start - system check"};

// The digest is taken over the plain text, before escaping. Only spaces are escaped, so a message
// must not hold '&', '%', '#' or '+'. Installation 0, report 5 gives
// txt=[1]%20New%20version:%20end&mid= and 32 hex digits.
std::string query(int installation, int report)
{
    const QByteArray text = "[" + QByteArray::number(installation + 1) + "] " + Messages[report];
    return ("txt=" + QByteArray(text).replace(' ', "%20")
        + "&mid=" + QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex())
        .toStdString();
}

struct Result {
    double seconds = 0;
    // In ascending order once run() returns; print() relies on that.
    std::vector<double> latenciesMs;
    // Also counts answers whose body is empty or does not begin with '1'.
    int unanswered = 0;
    qint64 stored = 0;
};

Result run(vz::fleet::FleetStore& store, int installations)
{
    vz::fleet::FleetConfig config;
    config.port = 0;
    config.floodCapPerHour = 0; // every simulated installation comes from 127.0.0.1
    config.stopRule.enabled = false;
    config.stopCheckSecs = 3600;
    vz::fleet::FleetServer server(config, store);
    server.start();
    // Config asks for port 0, so the real port is known only after start().
    const int port = server.port();
    // Hands out installation numbers: each fetch-and-increment gives a number to one sender, and a
    // sender ends when it draws one past the last.
    std::atomic<int> next {0};
    std::atomic<int> unanswered {0};
    // One list per sender, so the threads append without a lock; the outer vector must not be
    // resized while they run.
    std::vector<std::vector<double>> latencies(Senders);
    QElapsedTimer total;
    total.start();
    std::vector<std::thread> senders;
    for (int s = 0; s < Senders; ++s) {
        // s is captured by value because the loop goes on changing it; the rest is by reference
        // and stays alive until the joins below.
        senders.emplace_back([&, s] {
            for (int installation = next++; installation < installations; installation = next++) {
                for (int report = 0; report < ReportsPerRun; ++report) {
                    const auto begin = std::chrono::steady_clock::now();
                    httplib::Client client("127.0.0.1", port); // a connection per report, as the program makes
                    const auto answer = client.Get("/logs/writelogfile.php?" + query(installation, report));
                    const auto end = std::chrono::steady_clock::now();
                    if (!answer || answer->body.empty() || answer->body[0] != '1') {
                        ++unanswered;
                    }
                    // Failed requests are timed too, so there are always installations x 7
                    // latencies and timeouts show in the percentiles.
                    latencies[static_cast<size_t>(s)].push_back(
                        std::chrono::duration<double, std::milli>(end - begin).count());
                }
            }
        });
    }
    // Only after the joins may the lists be read without a lock; the clock is read next, so
    // merging and sorting are not timed.
    for (std::thread& sender : senders) {
        sender.join();
    }
    Result result;
    result.seconds = static_cast<double>(total.nsecsElapsed()) / 1e9;
    for (const auto& part : latencies) {
        result.latenciesMs.insert(result.latenciesMs.end(), part.begin(), part.end());
    }
    std::sort(result.latenciesMs.begin(), result.latenciesMs.end());
    result.unanswered = unanswered;
    result.stored = store.reportCount();
    server.stop();
    return result;
}

void print(const char* name, const Result& result, int installations)
{
    const auto sent = static_cast<double>(installations * ReportsPerRun);
    // Truncates share x count to an index, capped at the last: of 7 latencies the median is index
    // 3 and p99 index 6. The list must not be empty, which main() ensures with at least one
    // installation.
    const auto at = [&result](double share) {
        return result.latenciesMs.at(std::min(result.latenciesMs.size() - 1,
            static_cast<size_t>(share * static_cast<double>(result.latenciesMs.size()))));
    };
    // Based on reports sent, not stored, so read it together with the stored and unanswered
    // counts.
    const double rate = sent / result.seconds;
    std::printf("%-10s %d installations x %d reports in %.2f s: %.0f reports/s (%.1fx the fleet goal of %.0f/s), "
                "answer median %.2f ms, p99 %.2f ms, max %.2f ms; stored %lld of %.0f, unanswered %d\n",
        name, installations, ReportsPerRun, result.seconds, rate, rate / GoalReportsPerSecond, GoalReportsPerSecond,
        at(0.5), at(0.99), result.latenciesMs.back(), static_cast<long long>(result.stored), sent, result.unanswered);
}

} // namespace

int main(int argc, char** argv)
{
    const QCoreApplication app(argc, argv);
    int installations = 1000;
    bool sqliteOnly = false;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Anything that is not a positive number becomes 1; without a value after it the option is
        // ignored.
        if (arguments.at(i) == QStringLiteral("--installations") && i + 1 < arguments.size()) {
            installations = std::max(1, arguments.at(++i).toInt());
        } else if (arguments.at(i) == QStringLiteral("--sqlite-only")) {
            sqliteOnly = true;
        }
    }
    std::printf("bench_fleet: %d senders at once on 127.0.0.1, a new connection per report\n", Senders);
    {
        // Declared before the store, so the store is destroyed before its folder is deleted.
        QTemporaryDir folder;
        vz::fleet::FleetStore store(
            std::make_unique<vz::fleet::SqliteDatabase>(folder.filePath(QStringLiteral("fleet.sqlite"))));
        print("SQLite", run(store, installations), installations);
    }
    if (!sqliteOnly) {
        // Outlives the store below for the same reason: the store's connection goes first.
        vz::test::PostgresServer postgres;
        if (!postgres.running()) {
            std::fprintf(stderr, "PostgreSQL did not start: %s\n", qPrintable(postgres.error()));
            return 1;
        }
        vz::fleet::FleetStore store(
            std::make_unique<vz::fleet::PostgresDatabase>(postgres.connection(QStringLiteral("bench"))));
        print("PostgreSQL", run(store, installations), installations);
    }
    return 0;
}
