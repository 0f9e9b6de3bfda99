// A module update by patch against the full file: bytes sent as a patch
// (made by the publisher's tool) and the client's time for each road over
// loopback (download, digest, and for the patch the rebuild). The two builds
// are real where this machine has them: two versions of a Debian library
// from the package cache (the largest file in each package), or any two
// files given with --pair; otherwise a 50 MB program-like file with about 1 %
// changed in a few places, which patches far better than real rebuilds do.
// Loopback only: the server runs in this process on 127.0.0.1.
//
// Usage: bench_delta [--pair <older> <newer>]

#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/http/CurlHttpClient.h"
#include "run/install/InstallFiles.h"
#include "run/install/ModuleDownloader.h"
#include "run/install/PatchFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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

constexpr qsizetype FileSize = 50 * 1000 * 1000;
constexpr int ChangedPlaces = 6;
constexpr qsizetype ChangedRun = FileSize / 100 / ChangedPlaces; // 1 % in all
constexpr int Rounds = 3;

class NullView final : public vz::InstallView {
public:
    void SetUpdateListStatus(int, const QString&) override { }
    QString updateListCaption(int) const override { return {}; }
    vz::HttpProgress downloadProgress() override
    {
        return {[](qint64) {}, [](qint64) {}, [] {}};
    }
};

double bestSeconds(const std::function<bool()>& run)
{
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (!run()) {
            std::fprintf(stderr, "run failed\n");
            std::exit(1);
        }
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    return best;
}

// Half machine code (random), half text and tables (words), as a program file is.
QByteArray programLike(std::mt19937_64& random, qsizetype size)
{
    const QByteArray words = "SELECT INSERT UPDATE izvestaj Listograf dokument faktura kalkulacija ";
    QByteArray content(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const auto value = random();
        if ((i / 4096) % 2 == 0) {
            std::memcpy(content.data() + i, &value, 8);
        } else {
            for (int k = 0; k < 8; ++k)
                content[i + k] = words[static_cast<qsizetype>((value >> (k * 8)) % quint64(words.size()))];
        }
    }
    return content;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The largest file in a Debian package, unpacked below `folder`.
QByteArray largestFileOf(const QString& package, const QString& folder)
{
    QDir().mkpath(folder);
    QProcess unpack;
    unpack.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, folder});
    if (!unpack.waitForFinished(-1) || unpack.exitCode() != 0)
        return {};
    QString largest;
    qint64 size = -1;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileInfo().size() > size) {
            size = it.fileInfo().size();
            largest = it.filePath();
        }
    }
    return largest.isEmpty() ? QByteArray() : readAll(largest);
}

// The version in a cached package's file name ("name_version_arch.deb").
QString versionOf(const QString& packageFile)
{
    return packageFile.section(QLatin1Char('_'), 1, 1).replace(QStringLiteral("%3a"), QStringLiteral(":"));
}

// Two versions of a library this machine's package cache holds, oldest first.
bool debianLibraryPair(const QString& base, QByteArray& older, QByteArray& newer, QString& what)
{
    const QDir cache(QStringLiteral("/var/cache/apt/archives"));
    for (const char* name : {"libmagickcore-6.q16-6", "libzstd-dev"}) {
        QStringList versions
            = cache.entryList({QString::fromLatin1(name) + QStringLiteral("_*.deb")}, QDir::Files, QDir::Name);
        if (versions.size() < 2)
            continue;
        QProcess compare;
        std::sort(versions.begin(), versions.end(), [&](const QString& a, const QString& b) {
            compare.start(QStringLiteral("dpkg"),
                {QStringLiteral("--compare-versions"), versionOf(a), QStringLiteral("lt"), versionOf(b)});
            return compare.waitForFinished(-1) && compare.exitCode() == 0;
        });
        older = largestFileOf(cache.filePath(versions.first()), base + QStringLiteral("/older"));
        newer = largestFileOf(cache.filePath(versions.last()), base + QStringLiteral("/newer"));
        if (!older.isEmpty() && !newer.isEmpty() && older != newer) {
            what = QStringLiteral("Debian library %1 from %2 to %3")
                       .arg(QString::fromLatin1(name), versionOf(versions.first()), versionOf(versions.last()));
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QString base = work.path();
    vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());

    QByteArray older;
    QByteArray newer;
    QString what;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--pair")) {
        older = readAll(arguments.at(2));
        newer = readAll(arguments.at(3));
        what = QStringLiteral("%1 to %2").arg(arguments.at(2), arguments.at(3));
    } else if (!debianLibraryPair(base, older, newer, what)) {
        // The new release: new code in a few places, one of them also longer, so
        // that everything after it moves.
        std::mt19937_64 random(42);
        older = programLike(random, FileSize);
        newer = older;
        for (int i = 0; i < ChangedPlaces; ++i) {
            const qsizetype at = FileSize / ChangedPlaces * i + FileSize / (2 * ChangedPlaces);
            newer.replace(at, i == 0 ? ChangedRun - 4096 : ChangedRun, programLike(random, ChangedRun));
        }
        what = QStringLiteral("program file with %1 bytes changed in %2 places in place (one longer by 4096): no two "
                              "versions of a library in the package cache")
                   .arg(ChangedRun * ChangedPlaces)
                   .arg(ChangedPlaces);
    }
    if (older.isEmpty() || newer.isEmpty()) {
        std::fprintf(stderr, "cannot read the two builds\n");
        return 1;
    }
    const QString oldFile = base + QStringLiteral("/Merkantor-4.2.0.118.exe");
    const QString newFile = base + QStringLiteral("/Merkantor.exe");
    const QString patchFile = base + QStringLiteral("/Merkantor-4.2.0.118.zst");
    if (!write(oldFile, older) || !write(newFile, newer)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }

    QElapsedTimer making;
    making.start();
    QProcess publish;
    publish.start(QStringLiteral(VZ_PUBLISH_TOOL),
        {QStringLiteral("delta"), oldFile, newFile, patchFile, QStringLiteral("--from"), QStringLiteral("4.2.0.118")});
    if (!publish.waitForFinished(-1) || publish.exitCode() != 0) {
        std::fprintf(stderr, "vazazezaduz-publish delta failed: %s\n", publish.readAllStandardError().constData());
        return 1;
    }
    const double makeSeconds = static_cast<double>(making.nsecsElapsed()) / 1e9;
    QFile patchRead(patchFile);
    patchRead.open(QIODevice::ReadOnly);
    const QByteArray patch = patchRead.readAll();
    const QString newDigest = vz::InstallFiles::sha256Hex(newFile);

    httplib::Server server;
    server.Get("/files/Merkantor.exe", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(newer.constData(), static_cast<size_t>(newer.size()), "application/octet-stream");
    });
    server.Get("/files/Merkantor-4.2.0.118.zst", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(patch.constData(), static_cast<size_t>(patch.size()), "application/octet-stream");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/").arg(port);

    NullView view;
    vz::ModuleDownloader downloader(
        log, view, [] { return std::make_unique<vz::CurlHttpClient>(); }, base);
    // The full road: download, digest.
    const double fullSeconds = bestSeconds([&] {
        QString local;
        const bool done = downloader.DownloadFile(address + QStringLiteral("Merkantor.exe"), local)
            && vz::InstallFiles::sha256Hex(local) == newDigest;
        QFile::remove(local);
        return done;
    });
    // The patch road: download, its digest, the rebuild, the full digest.
    double rebuildSeconds = 1e9;
    const double patchSeconds = bestSeconds([&] {
        QString local;
        if (!downloader.DownloadFile(address + QStringLiteral("Merkantor-4.2.0.118.zst"), local))
            return false;
        const QString rebuilt = base + QStringLiteral("/.~vzbench.new");
        QFile::remove(rebuilt);
        QElapsedTimer timer;
        timer.start();
        vz::PatchFile::apply(oldFile, local, rebuilt, newer.size() * 2);
        rebuildSeconds = std::min(rebuildSeconds, static_cast<double>(timer.nsecsElapsed()) / 1e9);
        const bool done = vz::InstallFiles::sha256Hex(rebuilt) == newDigest;
        QFile::remove(local);
        QFile::remove(rebuilt);
        return done;
    });
    server.stop();
    serving.join();

    const double fullBytes = static_cast<double>(newer.size());
    const double patchBytes = static_cast<double>(patch.size());
    std::printf("%s: %lld bytes, before %lld\n", qPrintable(what), static_cast<long long>(newer.size()),
        static_cast<long long>(older.size()));
    std::printf(
        "bytes transferred: full %.0f, patch %.0f  (%.1fx fewer)\n", fullBytes, patchBytes, fullBytes / patchBytes);
    std::printf("patch made by vazazezaduz-publish delta in %.2f s\n", makeSeconds);
    std::printf("loopback, best of %d: full download + digest %.3f s; patch download + rebuild + digest %.3f s "
                "(rebuild alone %.3f s)\n",
        Rounds, fullSeconds, patchSeconds, rebuildSeconds);
    // The line's time for the bytes plus the loopback road's own time.
    for (const double mbit : {100.0, 10.0, 2.0}) {
        const double bytesPerSecond = mbit * 1e6 / 8;
        std::printf("  computed for a %5.0f Mbit/s line: full %7.1f s, patch %6.2f s\n", mbit,
            fullBytes / bytesPerSecond + fullSeconds, patchBytes / bytesPerSecond + patchSeconds);
    }
    return 0;
}
