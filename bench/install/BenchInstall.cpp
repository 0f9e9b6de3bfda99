// Throughput of the module download and of the package extraction, each
// against the common command-line tool doing the same job on the same data.
// Loopback only: the server runs in this process on 127.0.0.1.

#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/http/CurlHttpClient.h"
#include "run/install/ArchiveFuncs.h"
#include "run/install/ModuleDownloader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>

namespace {

constexpr qint64 DownloadSize = 256LL << 20;
constexpr qint64 PackageSize = 200LL << 20;
constexpr int Rounds = 3;

class NullView final : public vz::InstallView {
public:
    void SetUpdateListStatus(int, const QString&) override { }
    QString updateListCaption(int) const override { return {}; }
    vz::HttpProgress downloadProgress() override
    {
        return {[this](qint64 expected) { expectedBytes = expected; },
            [this](qint64 received) {
                receivedBytes = received;
                ++workEvents;
            },
            [] {}};
    }
    void processEvents() override { }

    qint64 expectedBytes = 0;
    qint64 receivedBytes = 0;
    qint64 workEvents = 0;
};

double bestSeconds(const std::function<bool()>& run)
{
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            std::fprintf(stderr, "run failed\n");
            return -1;
        }
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void report(const char* what, qint64 bytes, double ours, const char* tool, double theirs)
{
    const double mib = static_cast<double>(bytes) / (1 << 20);
    std::printf("%-22s ours %7.3f s (%7.1f MiB/s)   %-12s %7.3f s (%7.1f MiB/s)   ratio ours/tool speed %.2f\n", what,
        ours, mib / ours, tool, theirs, mib / theirs, theirs / ours);
}

// Files that compress about 2:1, like a folder of reports and scripts.
void makeSourceTree(const QString& root)
{
    std::mt19937_64 random(42);
    const QByteArray words = "SELECT INSERT UPDATE izvestaj Listograf dokument faktura kalkulacija ";
    constexpr qint64 fileSize = 4 << 20;
    for (qint64 made = 0, index = 0; made < PackageSize; made += fileSize, ++index) {
        QByteArray content(fileSize, Qt::Uninitialized);
        for (qint64 i = 0; i < fileSize; i += 8) {
            const auto value = random();
            if ((i / 512) % 2 == 0) {
                std::memcpy(content.data() + i, &value, 8);
            } else {
                for (int k = 0; k < 8; ++k)
                    content[i + k]
                        = words[static_cast<qsizetype>((value >> (k * 8)) % static_cast<quint64>(words.size()))];
            }
        }
        const QString folder = root + QStringLiteral("/dir%1").arg(index % 5);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1.dat").arg(index));
        file.open(QIODevice::WriteOnly);
        file.write(content);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString base = work.path();
    vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());

    // Download: 256 MiB from a loopback server, with a live progress display.
    QByteArray pattern(1 << 20, Qt::Uninitialized);
    std::mt19937 random(7);
    for (auto& byte : pattern)
        byte = static_cast<char>(random());
    httplib::Server server;
    server.Get("/modul.exe", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(static_cast<size_t>(DownloadSize), "application/octet-stream",
            [&](size_t offset, size_t length, httplib::DataSink& sink) {
                const size_t at = offset % static_cast<size_t>(pattern.size());
                const size_t chunk = std::min(length, static_cast<size_t>(pattern.size()) - at);
                return sink.write(pattern.constData() + at, chunk);
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    // The socket already listens after the bind; early connections wait in its backlog.
    const QString url = QStringLiteral("http://127.0.0.1:%1/modul.exe").arg(port);

    NullView view;
    vz::ModuleDownloader downloader(
        log, view, [] { return std::make_unique<vz::CurlHttpClient>(); }, base);
    const double oursDownload = bestSeconds([&] {
        QString local;
        const bool done = downloader.DownloadFile(url, local) && QFileInfo(local).size() == DownloadSize
            && view.receivedBytes == DownloadSize;
        QFile::remove(local);
        return done;
    });
    const QString curlOut = base + QStringLiteral("/curl.out");
    const double curlDownload = bestSeconds([&] {
        return runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlOut, url})
            && QFileInfo(curlOut).size() == DownloadSize;
    });
    server.stop();
    serving.join();
    report("download 256 MiB", DownloadSize, oursDownload, "curl -o", curlDownload);
    std::printf("  (progress events in the last download: %lld)\n", static_cast<long long>(view.workEvents));

    // Extraction: ~200 MiB packages made with bsdtar, unpacked by us and by bsdtar.
    const QString source = base + QStringLiteral("/src");
    makeSourceTree(source);
    const QString zip = base + QStringLiteral("/paket.zip");
    const QString sevenZip = base + QStringLiteral("/paket.7z");
    if (!runTool(QStringLiteral("bsdtar"),
            {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), zip, QStringLiteral("-C"),
                source, QStringLiteral(".")})
        || !runTool(QStringLiteral("bsdtar"),
            {QStringLiteral("--format"), QStringLiteral("7zip"), QStringLiteral("--options"),
                QStringLiteral("7zip:compression-level=1"), QStringLiteral("-cf"), sevenZip, QStringLiteral("-C"),
                source, QStringLiteral(".")})) {
        std::fprintf(stderr, "bsdtar (libarchive-tools) is needed to make the packages\n");
        return 1;
    }
    const auto measure = [&](const char* what, const QString& archive, vz::ArchiveKind kind) {
        const QString ours = base + QStringLiteral("/ours");
        const QString theirs = base + QStringLiteral("/theirs");
        const double oursSeconds = bestSeconds([&] {
            QDir(ours).removeRecursively();
            return vz::ExtractArchive(archive, ours, kind, log);
        });
        const double theirSeconds = bestSeconds([&] {
            QDir(theirs).removeRecursively();
            QDir().mkpath(theirs);
            return runTool(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), theirs});
        });
        report(what, PackageSize, oursSeconds, "bsdtar -xf", theirSeconds);
        std::printf("  (archive %.1f MiB)\n", static_cast<double>(QFileInfo(archive).size()) / (1 << 20));
    };
    measure("extract ZIP 200 MiB", zip, vz::ArchiveKind::Zip);
    measure("extract 7z 200 MiB", sevenZip, vz::ArchiveKind::SevenZip);
    return 0;
}
