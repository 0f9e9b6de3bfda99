// Throughput of the module download and of the package extraction, each
// against the common command-line tool doing the same job on the same data:
// ours and the tool run in turn (A B A B ...), and the figures are medians,
// the ratio (our time / the tool's) taken pair by pair. Loopback only: the
// server runs in this process on 127.0.0.1.
//
// Usage: bench_install [--rounds <n>] [--no-download]  every figure (or only
//                                             the extraction ones), 5 pairs each
//        bench_install --fetch <url> <file>      one download, for timing from outside
//        bench_install --extract <archive> <folder>  one extraction, the same
//        bench_install --packages <folder>       makes small.zip, large.zip and large.7z there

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
#include <QStandardPaths>
#include <QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 DownloadSize = 256LL << 20;
constexpr qint64 LargePackageSize = 200LL << 20;
constexpr qint64 LargeFileSize = 4LL << 20;
constexpr int SmallFileCount = 5000;
constexpr qint64 SmallFileSize = 4 << 10;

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

    qint64 expectedBytes = 0;
    qint64 receivedBytes = 0;
    qint64 workEvents = 0;
};

// One side of a comparison: what is timed, and what goes before it untimed.
struct Timed {
    std::function<bool()> run;
    std::function<void()> before = [] {};
};

double seconds(const Timed& timed)
{
    timed.before();
    QElapsedTimer timer;
    timer.start();
    if (!timed.run()) {
        std::fprintf(stderr, "run failed\n");
        return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Ours and the tool in turn; the medians and the median of the pairs' ratios.
void compare(const char* what, qint64 bytes, int rounds, const Timed& ours, const char* tool, const Timed& theirs)
{
    std::vector<double> oursTimes;
    std::vector<double> toolTimes;
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const double a = seconds(ours);
        const double b = seconds(theirs);
        if (a < 0 || b < 0)
            return;
        oursTimes.push_back(a);
        toolTimes.push_back(b);
        ratios.push_back(a / b);
    }
    const double mib = static_cast<double>(bytes) / (1 << 20);
    const double a = median(oursTimes);
    const double b = median(toolTimes);
    std::printf(
        "%-24s ours %7.3f s (%6.1f MiB/s)  %-10s %7.3f s (%6.1f MiB/s)  time ours/tool %.2f (min %.2f max %.2f)\n",
        what, a, mib / a, tool, b, mib / b, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

QByteArray compressibleBytes(std::mt19937_64& random, qint64 size)
{
    const QByteArray words = "SELECT INSERT UPDATE izvestaj Listograf dokument faktura kalkulacija ";
    QByteArray content(size, Qt::Uninitialized);
    for (qint64 i = 0; i + 8 <= size; i += 8) {
        const auto value = random();
        if ((i / 512) % 2 == 0) {
            std::memcpy(content.data() + i, &value, 8);
        } else {
            for (int k = 0; k < 8; ++k)
                content[i + k] = words[static_cast<qsizetype>((value >> (k * 8)) % static_cast<quint64>(words.size()))];
        }
    }
    return content;
}

// Files that compress about 2:1, like a folder of reports and scripts, spread over folders.
void makeSourceTree(const QString& root, qint64 fileSize, qint64 count, int folders)
{
    std::mt19937_64 random(42);
    for (qint64 index = 0; index < count; ++index) {
        const QString folder = root + QStringLiteral("/dir%1").arg(index % folders);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1.dat").arg(index));
        file.open(QIODevice::WriteOnly);
        file.write(compressibleBytes(random, fileSize));
    }
}

bool makeArchive(const QString& source, const QString& archive, const QString& format)
{
    QStringList arguments {QStringLiteral("--format"), format};
    if (format == QLatin1String("7zip"))
        arguments << QStringLiteral("--options") << QStringLiteral("7zip:compression-level=1");
    arguments << QStringLiteral("-cf") << archive << QStringLiteral("-C") << source << QStringLiteral(".");
    return runTool(QStringLiteral("bsdtar"), arguments);
}

int fetchOnce(const QString& url, const QString& file)
{
    vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());
    NullView view;
    const QString folder = QFileInfo(file).absolutePath();
    vz::ModuleDownloader downloader(
        log, view, [] { return std::make_unique<vz::CurlHttpClient>(); }, folder);
    QString local;
    if (!downloader.DownloadFile(url, local))
        return 1;
    QFile::remove(file);
    return QFile::rename(local, file) && view.workEvents > 0 ? 0 : 1;
}

int extractOnce(const QString& archive, const QString& folder)
{
    vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());
    const auto kind = archive.endsWith(QLatin1String(".7z")) ? vz::ArchiveKind::SevenZip : vz::ArchiveKind::Zip;
    return vz::ExtractArchive(archive, folder, kind, log) ? 0 : 1;
}

// The three packages the extraction figures use; the sources are removed again.
bool makePackages(const QString& base)
{
    const QString large = base + QStringLiteral("/large");
    const QString small = base + QStringLiteral("/small");
    makeSourceTree(large, LargeFileSize, LargePackageSize / LargeFileSize, 5);
    makeSourceTree(small, SmallFileSize, SmallFileCount, 50);
    const bool made = makeArchive(large, base + QStringLiteral("/large.zip"), QStringLiteral("zip"))
        && makeArchive(small, base + QStringLiteral("/small.zip"), QStringLiteral("zip"))
        && makeArchive(large, base + QStringLiteral("/large.7z"), QStringLiteral("7zip"));
    QDir(large).removeRecursively();
    QDir(small).removeRecursively();
    if (!made)
        std::fprintf(stderr, "bsdtar (libarchive-tools) is needed to make the packages\n");
    return made;
}

// 256 MiB from a loopback server, with a live progress display.
void compareDownloads(const QString& base, int rounds, vz::RunLog& log)
{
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
    const QString curlOut = base + QStringLiteral("/curl.out");
    compare("download 256 MiB", DownloadSize, rounds, {[&] {
        QString local;
        view.workEvents = 0;
        const bool done = downloader.DownloadFile(url, local) && QFileInfo(local).size() == DownloadSize
            && view.receivedBytes == DownloadSize;
        QFile::remove(local);
        return done;
    }},
        "curl -o", {[&] {
            return runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlOut, url})
                && QFileInfo(curlOut).size() == DownloadSize;
        }});
    QFile::remove(curlOut);
    server.stop();
    serving.join();
    std::printf("  (progress events in the last download: %lld; files left beside it: %lld)\n",
        static_cast<long long>(view.workEvents),
        static_cast<long long>(QDir(base).entryList(QDir::Files | QDir::Hidden).size()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--fetch"))
        return fetchOnce(arguments.at(2), arguments.at(3));
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--extract"))
        return extractOnce(arguments.at(2), arguments.at(3));
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--packages"))
        return QDir().mkpath(arguments.at(2)) && makePackages(arguments.at(2)) ? 0 : 1;
    int rounds = 5;
    bool download = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--rounds") && i + 1 < arguments.size())
            rounds = std::max(1, arguments.at(++i).toInt());
        else if (arguments.at(i) == QLatin1String("--no-download"))
            download = false;
    }

    QTemporaryDir work;
    const QString base = work.path();
    vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());
    std::printf("%d pairs each, medians; files under %s\n", rounds, qPrintable(base));

    if (download)
        compareDownloads(base, rounds, log);

    // Extraction: packages made with bsdtar, unpacked by us and by the tools.
    if (!makePackages(base))
        return 1;
    const QString largeZip = base + QStringLiteral("/large.zip");
    const QString smallZip = base + QStringLiteral("/small.zip");
    const QString large7z = base + QStringLiteral("/large.7z");
    const QString ours = base + QStringLiteral("/ours");
    const QString theirs = base + QStringLiteral("/theirs");
    // Each run starts on an empty folder with nothing left unwritten on the
    // disk: the tools leave their files for the system to write later, and a
    // flush of ours would otherwise wait for those too.
    const auto emptied = [](const QString& folder) {
        return [folder] {
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            ::sync();
        };
    };
    const auto oursExtracting = [&](const QString& archive, vz::ArchiveKind kind) {
        return Timed {[&, archive, kind] { return vz::ExtractArchive(archive, ours, kind, log); }, emptied(ours)};
    };
    const auto toolExtracting = [&](const QString& program, const QStringList& toolArguments) {
        return Timed {[program, toolArguments] { return runTool(program, toolArguments); }, emptied(theirs)};
    };
    const auto bsdtar = [&](const QString& archive) {
        return toolExtracting(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), theirs});
    };
    const auto mib = [](const QString& archive) { return static_cast<double>(QFileInfo(archive).size()) / (1 << 20); };
    std::printf("packages: ZIP of %d files of %lld KiB in 50 folders (%.1f MiB), ZIP and 7z of %lld files of %lld MiB "
                "(%.1f and %.1f MiB)\n",
        SmallFileCount, SmallFileSize >> 10, mib(smallZip), LargePackageSize / LargeFileSize, LargeFileSize >> 20,
        mib(largeZip), mib(large7z));
    compare("ZIP small files", SmallFileCount * SmallFileSize, rounds, oursExtracting(smallZip, vz::ArchiveKind::Zip),
        "bsdtar -xf", bsdtar(smallZip));
    compare("ZIP large files", LargePackageSize, rounds, oursExtracting(largeZip, vz::ArchiveKind::Zip), "bsdtar -xf",
        bsdtar(largeZip));
    compare("7z large files", LargePackageSize, rounds, oursExtracting(large7z, vz::ArchiveKind::SevenZip),
        "bsdtar -xf", bsdtar(large7z));
    if (!QStandardPaths::findExecutable(QStringLiteral("7z")).isEmpty()) {
        compare("7z large files", LargePackageSize, rounds, oursExtracting(large7z, vz::ArchiveKind::SevenZip), "7z x",
            toolExtracting(QStringLiteral("7z"),
                {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), QStringLiteral("-o") + theirs,
                    large7z}));
    } else {
        std::printf("7z large files: no 7z command (p7zip-full) here\n");
    }
    return 0;
}
