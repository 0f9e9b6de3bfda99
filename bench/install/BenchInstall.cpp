// Throughput of the module download and of the package extraction, each
// against the common command-line tool doing the same job on the same data.
// Both sides are whole processes (this program started again with --fetch or
// --extract), run in turn (A B A B ...); the figures are medians, the ratio
// (our time / the tool's) taken pair by pair. The packages are made the way
// publishers make them: ZIPs by Info-ZIP `zip -r` (a folder entry before each
// folder's files), by `zip -r -D` (no folder entries) and by bsdtar (every
// folder first), the 7z by `7z a` (LZMA2, solid). Downloads go to a new file
// on both sides. Loopback only: the server runs in this process on 127.0.0.1.
//
// Usage: bench_install [--rounds <n>] [--no-download] [--no-extract] [--no-7z] [--no-deep] [--only-deep]
//        bench_install --fetch <url> <file>      one download
//        bench_install --extract <archive> <folder>  one extraction
//        bench_install --packages <folder>       makes the packages there

#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/http/PlainHttpClient.h"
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
constexpr qint64 OthersUnwritten = 512LL << 20;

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
    // Does nothing by default, so a run without preparation can leave it out.
    std::function<void()> before = [] {};
};

// Returns the run's time in seconds, or -1 when it fails, which compare() recognises as a negative
// value. The preparation happens before the clock starts.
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

// Sorts its own copy, so the caller's vector keeps its order. {3, 1, 2} gives 2, {1, 2, 3, 4}
// gives the mean of the middle two, 2.5, and an empty vector gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

bool runTool(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// This program once more, doing one job the way the updater does it.
bool runOurs(const QStringList& arguments)
{
    return runTool(QCoreApplication::applicationFilePath(), arguments);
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
    std::printf("%-34s ours %7.3f s (%6.1f MiB/s)  %-10s %7.3f s (%6.1f MiB/s)  ours/tool %.2f (min %.2f max %.2f)\n",
        what, a, mib / a, tool, b, mib / b, median(ratios), *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()));
    std::fflush(stdout);
}

// Blocks of random bytes (as in a program's compressed resources) between
// blocks of text made of whole words (as in its strings, reports and scripts).
QByteArray compressibleBytes(std::mt19937_64& random, qint64 size)
{
    static const QList<QByteArray> words = QByteArray("SELECT INSERT UPDATE DELETE FROM WHERE izvestaj Listograf "
                                                      "dokument faktura kalkulacija partner artikal magacin "
                                                      "kolicina cena iznos datum broj opis status korisnik")
                                               .split(' ');
    QByteArray content;
    content.reserve(size);
    while (content.size() < size) {
        if ((content.size() / 512) % 2 == 0) {
            const auto value = random();
            content.append(reinterpret_cast<const char*>(&value), 8);
        } else {
            content.append(words.at(static_cast<qsizetype>(random() % static_cast<quint64>(words.size()))));
            content.append(' ');
        }
    }
    content.truncate(size);
    return content;
}

// Files that compress about 2:1, like a folder of reports and scripts, spread over folders.
void makeSourceTree(const QString& root, qint64 fileSize, qint64 count, int folders)
{
    // One generator runs through the whole tree, so the files differ from each other, while the
    // fixed seed makes the tree the same on each call.
    std::mt19937_64 random(42);
    for (qint64 index = 0; index < count; ++index) {
        // Deals the files out in turn: with 50 folders, file 53 goes into dir3.
        const QString folder = root + QStringLiteral("/dir%1").arg(index % folders);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/file%1.dat").arg(index));
        file.open(QIODevice::WriteOnly);
        file.write(compressibleBytes(random, fileSize));
    }
}

// The packages, each as its maker writes it; `source` holds the files.
struct Package {
    const char* name;
    const char* maker;
    QString program;
    QStringList arguments; // run in the source folder
};

QList<Package> packagesOf(const QString& base, const char* tree)
{
    const QString prefix = base + QLatin1Char('/') + QLatin1String(tree);
    QList<Package> packages {
        {"zip", "zip -r", QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-r"), prefix + QStringLiteral(".zip"), QStringLiteral(".")}},
        {"nodirs.zip", "zip -r -D", QStringLiteral("zip"),
            {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-D"), prefix + QStringLiteral(".nodirs.zip"),
                QStringLiteral(".")}},
        {"bsdtar.zip", "bsdtar", QStringLiteral("bsdtar"),
            {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"),
                prefix + QStringLiteral(".bsdtar.zip"), QStringLiteral(".")}},
        {"7z", "7z a", QStringLiteral("7z"),
            {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-t7z"), QStringLiteral("-m0=lzma2"),
                QStringLiteral("-ms=on"), prefix + QStringLiteral(".7z"), QStringLiteral(".")}},
    };
    return packages;
}

int fetchOnce(const QString& url, const QString& file)
{
    vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());
    NullView view;
    const QString folder = QFileInfo(file).absolutePath();
    vz::ModuleDownloader downloader(
        log, view, [] { return std::make_unique<vz::PlainHttpClient>(); }, folder);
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
    // The file name alone decides, and case counts: a name ending in ".7z" is opened as 7z, any
    // other as ZIP.
    const auto kind = archive.endsWith(QLatin1String(".7z")) ? vz::ArchiveKind::SevenZip : vz::ArchiveKind::Zip;
    return vz::ExtractArchive(archive, folder, kind, log) ? 0 : 1;
}

// The packages the extraction figures use: small.*.zip (5,000 files of
// 4 KiB in 50 folders) and large.zip and large.7z (200 MiB in files of 4 MiB);
// the sources are removed again.
bool makePackages(const QString& base)
{
    const QString large = base + QStringLiteral("/large");
    const QString small = base + QStringLiteral("/small");
    makeSourceTree(large, LargeFileSize, LargePackageSize / LargeFileSize, 5);
    makeSourceTree(small, SmallFileSize, SmallFileCount, 50);
    bool made = true;
    for (const Package& package : packagesOf(base, "small")) {
        if (QLatin1String(package.name) != QLatin1String("7z"))
            made = made && runTool(package.program, package.arguments, small);
    }
    for (const Package& package : packagesOf(base, "large")) {
        if (QLatin1String(package.name) == QLatin1String("zip") || QLatin1String(package.name) == QLatin1String("7z"))
            made = made && runTool(package.program, package.arguments, large);
    }
    QDir(large).removeRecursively();
    QDir(small).removeRecursively();
    if (!made)
        std::fprintf(stderr, "zip, bsdtar (libarchive-tools) and 7z (p7zip-full) are needed to make the packages\n");
    return made;
}

// 256 MiB from a loopback server to a new file, each client a process of its own.
void compareDownloads(const QString& base, int rounds)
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

    const QString oursOut = base + QStringLiteral("/ours.out");
    const QString curlOut = base + QStringLiteral("/curl.out");
    // A new file for each, and nothing of the last round left for the disk to write.
    const auto fresh = [](const QString& file) {
        return [file] {
            QFile::remove(file);
            ::sync();
        };
    };
    compare("download 256 MiB, new file", DownloadSize, rounds,
        {[&] {
             return runOurs({QStringLiteral("--fetch"), url, oursOut}) && QFileInfo(oursOut).size() == DownloadSize;
         },
            fresh(oursOut)},
        "curl -o",
        {[&] {
             return runTool(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curlOut, url})
                 && QFileInfo(curlOut).size() == DownloadSize;
         },
            fresh(curlOut)});
    QFile::remove(oursOut);
    QFile::remove(curlOut);
    server.stop();
    serving.join();
}

// Each package unpacked by us and by the tools, into an empty folder and
// into one where every name exists already.
void compareExtractions(const QString& base, int rounds, bool sevenZip)
{
    if (!makePackages(base))
        return;
    const QString ours = base + QStringLiteral("/ours");
    const QString theirs = base + QStringLiteral("/theirs");
    // Each run starts with nothing left unwritten on the disk: the tools leave
    // their files for the system to write later, and a flush of ours would
    // otherwise wait for those too.
    const QString others = base + QStringLiteral("/others.bin");
    const auto prepared
        = [others](const QString& folder, const QString& archive, bool populated, bool othersUnwritten = false) {
              return [folder, archive, populated, othersUnwritten, others] {
                  QDir(folder).removeRecursively();
                  QDir().mkpath(folder);
                  if (populated)
                      runTool(QStringLiteral("bsdtar"), {QStringLiteral("-xf"), archive, QStringLiteral("-C"), folder});
                  ::sync();
                  // Another program's data still to be written, as on a machine in use.
                  if (othersUnwritten) {
                      QFile file(others);
                      file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                      const QByteArray block(1 << 20, 'x');
                      for (qint64 written = 0; written < OthersUnwritten; written += block.size())
                          file.write(block);
                  }
              };
          };
    const auto mib = [](const QString& archive) { return static_cast<double>(QFileInfo(archive).size()) / (1 << 20); };
    struct Case {
        const char* title;
        QString archive;
        qint64 bytes;
    };
    const QList<Case> cases {
        {"ZIP small, zip -r", base + QStringLiteral("/small.zip"), SmallFileCount * SmallFileSize},
        {"ZIP small, zip -r -D", base + QStringLiteral("/small.nodirs.zip"), SmallFileCount * SmallFileSize},
        {"ZIP small, bsdtar", base + QStringLiteral("/small.bsdtar.zip"), SmallFileCount * SmallFileSize},
        {"ZIP large, zip -r", base + QStringLiteral("/large.zip"), LargePackageSize},
        {"7z large, 7z a", base + QStringLiteral("/large.7z"), LargePackageSize},
    };
    std::printf("packages: small %d files of %lld KiB in 50 folders, large %lld files of %lld MiB\n", SmallFileCount,
        SmallFileSize >> 10, LargePackageSize / LargeFileSize, LargeFileSize >> 20);
    for (const Case& item : cases) {
        std::printf("  %-22s %.1f MiB\n", item.title, mib(item.archive));
    }
    for (const bool populated : {false, true}) {
        for (const Case& item : cases) {
            if (!sevenZip && item.archive.endsWith(QLatin1String(".7z")))
                continue;
            const QByteArray title = QByteArray(item.title) + (populated ? ", names there" : ", empty");
            const Timed oursRun {[&] {
                                     return runOurs({QStringLiteral("--extract"), item.archive, ours});
                                 },
                prepared(ours, item.archive, populated)};
            compare(title.constData(), item.bytes, rounds, oursRun, "bsdtar -xf",
                {[&] {
                     return runTool(
                         QStringLiteral("bsdtar"), {QStringLiteral("-xf"), item.archive, QStringLiteral("-C"), theirs});
                 },
                    prepared(theirs, item.archive, populated)});
            if (item.archive.endsWith(QLatin1String(".7z"))) {
                compare(title.constData(), item.bytes, rounds, oursRun, "7z x",
                    {[&] {
                         return runTool(QStringLiteral("7z"),
                             {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"),
                                 QStringLiteral("-o") + theirs, item.archive});
                     },
                        prepared(theirs, item.archive, populated)});
            }
        }
    }
    // The same, while another program's data waits to be written: a flush of
    // the whole file system would wait for it too.
    const Case& small = cases.front();
    compare("ZIP small, zip -r, others' data", small.bytes, rounds,
        {[&] {
             return runOurs({QStringLiteral("--extract"), small.archive, ours});
         },
            prepared(ours, small.archive, false, true)},
        "bsdtar -xf",
        {[&] {
             return runTool(
                 QStringLiteral("bsdtar"), {QStringLiteral("-xf"), small.archive, QStringLiteral("-C"), theirs});
         },
            prepared(theirs, small.archive, false, true)});
    QFile::remove(others);
    // What the decoders themselves cost: the 7z decoded to nowhere, by
    // libarchive's (liblzma, which we use) and by 7-Zip's own.
    if (sevenZip) {
        const Case& sevenZipCase = cases.back();
        const Timed oursRun {[&] {
                                 return runOurs({QStringLiteral("--extract"), sevenZipCase.archive, ours});
                             },
            prepared(ours, sevenZipCase.archive, false)};
        compare("7z large, vs decoding alone", sevenZipCase.bytes, rounds, oursRun, "bsdtar -xOf", {[&] {
            return runTool(QStringLiteral("bsdtar"), {QStringLiteral("-xOf"), sevenZipCase.archive});
        }});
        compare("7z large, vs decoding alone", sevenZipCase.bytes, rounds, oursRun, "7z t", {[&] {
            return runTool(QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-bd"), sevenZipCase.archive});
        }});
    }
    QDir(ours).removeRecursively();
    QDir(theirs).removeRecursively();
}

// The worst the hostile inputs hold: a folder at depth 1,000 with folder
// entries, files, a chain of links and links through the chain at its bottom,
// against as many entries with names as long in a folder at depth 8. Each tree is packed by
// bsdtar (it stores the links as links) and unpacked by us, a process a round.
void compareDeep(const QString& base, int rounds)
{
    constexpr int Depth = 1000;
    constexpr int Entries = 100;
    constexpr int Chain = 40;
    // The flat tree's names are as long, in 8 folders of 250 characters, and
    // it has as many folders.
    const auto makeTree = [&](const QString& root, bool deep) {
        QString at = root;
        for (int i = 0; i < (deep ? Depth : 8); ++i)
            at += deep ? QStringLiteral("/d") : QLatin1Char('/') + QString(249, QLatin1Char('d'));
        QDir().mkpath(at);
        // As many folder entries as the deep tree's own folders.
        for (int i = 0; !deep && i < Depth; ++i)
            QDir().mkpath(at + QStringLiteral("/g%1").arg(i));
        const QByteArray folder = QFile::encodeName(at);
        bool made = ::symlink(".", (folder + "/l0").constData()) == 0;
        for (int i = 1; i < Chain; ++i) {
            made = made
                && ::symlink(("l" + QByteArray::number(i - 1)).constData(),
                       (folder + "/l" + QByteArray::number(i)).constData())
                    == 0;
        }
        for (int i = 0; i < Entries; ++i) {
            QDir().mkpath(at + QStringLiteral("/e%1").arg(i));
            QFile file(at + QStringLiteral("/e%1/f.txt").arg(i));
            made = made && file.open(QIODevice::WriteOnly) && file.write("sadrzaj") == 7;
            made = made
                && ::symlink(
                       ("l" + QByteArray::number(Chain - 1) + "/e" + QByteArray::number(i) + "/f.txt").constData(),
                       (folder + "/m" + QByteArray::number(i)).constData())
                    == 0;
        }
        return made;
    };
    const QString deepTree = base + QStringLiteral("/deep-tree");
    const QString flatTree = base + QStringLiteral("/flat-tree");
    const QString deep = base + QStringLiteral("/deep.zip");
    const QString flat = base + QStringLiteral("/flat.zip");
    const auto pack = [](const QString& tree, const QString& archive) {
        return runTool(QStringLiteral("bsdtar"),
            {QStringLiteral("--format"), QStringLiteral("zip"), QStringLiteral("-cf"), archive, QStringLiteral(".")},
            tree);
    };
    if (!makeTree(deepTree, true) || !makeTree(flatTree, false) || !pack(deepTree, deep) || !pack(flatTree, flat)) {
        std::fprintf(stderr, "the deep and flat trees could not be made and packed\n");
        return;
    }
    QDir(deepTree).removeRecursively();
    QDir(flatTree).removeRecursively();
    std::printf("depth %d: %d folders with a file each, a chain of %d links, %d links through it "
                "(ZIP %.0f KiB; at depth 8 %.0f KiB)\n",
        Depth, Entries, Chain, Entries, static_cast<double>(QFileInfo(deep).size()) / 1024,
        static_cast<double>(QFileInfo(flat).size()) / 1024);
    const QString out = base + QStringLiteral("/deep-out");
    const auto emptied = [out] {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ::sync();
    };
    compare("ZIP deep, empty", QFileInfo(deep).size(), rounds,
        {[&] {
             return runOurs({QStringLiteral("--extract"), deep, out});
         },
            emptied},
        "depth 8",
        {[&] {
             return runOurs({QStringLiteral("--extract"), flat, out});
         },
            emptied});
    QDir(out).removeRecursively();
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
        return QDir().mkpath(arguments.at(2)) && makePackages(QFileInfo(arguments.at(2)).absoluteFilePath()) ? 0 : 1;
    int rounds = 9;
    bool download = true;
    bool extract = true;
    bool deep = true;
    bool sevenZip = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--rounds") && i + 1 < arguments.size())
            rounds = std::max(1, arguments.at(++i).toInt());
        else if (arguments.at(i) == QLatin1String("--no-download"))
            download = false;
        else if (arguments.at(i) == QLatin1String("--no-extract"))
            extract = false;
        else if (arguments.at(i) == QLatin1String("--no-7z"))
            sevenZip = false;
        else if (arguments.at(i) == QLatin1String("--no-deep"))
            deep = false;
        else if (arguments.at(i) == QLatin1String("--only-deep"))
            download = extract = false;
    }

    QTemporaryDir work;
    const QString base = work.path();
    std::printf("%d pairs each, whole processes, medians; files under %s\n", rounds, qPrintable(base));
    if (download)
        compareDownloads(base, rounds);
    if (extract)
        compareExtractions(base, rounds, sevenZip);
    if (deep)
        compareDeep(base, rounds);
    return 0;
}
