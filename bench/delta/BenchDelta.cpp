// A module update by patch against the full file, on every pair of builds
// this machine can give, in one run: the headless program built twice from
// this source tree (Release, the second time as its next release: one
// function changed, and then also the version raised), two versions of a
// Debian library from the package cache (the largest file in each package),
// the two files given with --pair, and a synthetic program-like file with
// about 1 % changed in a few places, which patches far better than real
// rebuilds do. For each: the bytes sent as a patch (made by the publisher's
// tool) and as the full file, and the client's time for each road over
// loopback (download and digest, for the patch also the rebuild), the two
// roads in alternating rounds, medians.
// Loopback only: the server runs in this process on 127.0.0.1.
//
// Usage: bench_delta [--pair <older> <newer>] [--rounds n] [--jobs n] [--no-build]
//        bench_delta --check-edits   (the next release's edits still apply to this source)

#include "OwnProgramBuilds.h"

#include "logging/RunLog.h"
#include "platform/Clock.h"
#include "platform/http/PlainHttpClient.h"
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
#include <zstd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr qsizetype FileSize = 50 * 1000 * 1000;
constexpr int ChangedPlaces = 6;
// 50,000,000 / 100 / 6 gives 83,333 bytes a place, so six places make 499,998 bytes.
constexpr qsizetype ChangedRun = FileSize / 100 / ChangedPlaces; // 1 % in all
constexpr int DefaultRounds = 9;
constexpr int DefaultJobs = 4;
// Used only to compress the new file alone, as a yardstick for the patch size.
constexpr int CompressionLevel = 9;

// Gives the downloader a view that shows nothing, so that no display work enters the measured
// times. The progress callbacks are empty functions, not null ones, and can be called.
class NullView final : public vz::InstallView {
public:
    void SetUpdateListStatus(int, const QString&) override { }
    QString updateListCaption(int) const override { return {}; }
    vz::HttpProgress downloadProgress() override
    {
        return {[](qint64) {}, [](qint64) {}, [] {}};
    }
};

// One older and one newer build, held whole in memory. An empty array stands for a build that
// could not be read, and main then skips the pair as failed.
struct Pair {
    QString label;
    QString what;
    QByteArray older;
    QByteArray newer;
};

// What measure finds for one pair. The full, patch and rebuild times are medians over the rounds,
// while makeSeconds is a single run of the tool.
struct Figures {
    qint64 fullBytes = 0;
    qint64 patchBytes = 0;
    // -1 when the compression failed.
    qint64 compressedBytes = 0;
    qint64 bytesChangedInPlace = 0;
    double makeSeconds = 0;
    double fullSeconds = 0;
    double patchSeconds = 0;
    double rebuildSeconds = 0;
    // The median of each round's own ratio, which need not equal patchSeconds / fullSeconds.
    double timeRatio = 0;
};

// Takes a copy because it sorts. Nine values give the one at index 4, eight give the mean of
// indexes 3 and 4. The list must not be empty; numberAfter keeps the rounds at one or more.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double secondsOf(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Half machine code (random), half text and tables (words), as a program file is.
QByteArray programLike(std::mt19937_64& random, qsizetype size)
{
    const QByteArray words = "SELECT INSERT UPDATE izvestaj Listograf dokument faktura kalkulacija ";
    QByteArray content(size, Qt::Uninitialized);
    for (qsizetype i = 0; i + 8 <= size; i += 8) {
        const auto value = random();
        // Blocks of 4096 bytes alternate: 0 to 4095 is random, 4096 to 8191 is text, and so on.
        if ((i / 4096) % 2 == 0) {
            std::memcpy(content.data() + i, &value, 8);
        } else {
            // Each of the eight random bytes picks one character, so the text half has the letters
            // of the words but not the words themselves. Its small alphabet still lets it
            // compress, which the random half does not.
            for (int k = 0; k < 8; ++k)
                content[i + k] = words[static_cast<qsizetype>((value >> (k * 8)) % quint64(words.size()))];
        }
    }
    return content;
}

// The generator has a fixed seed, so each run measures the same two files.
Pair syntheticPair()
{
    // The new release: new code in a few places, one of them also longer, so
    // that everything after it moves.
    std::mt19937_64 random(42);
    Pair pair;
    pair.label = QStringLiteral("synthetic file");
    pair.older = programLike(random, FileSize);
    pair.newer = pair.older;
    for (int i = 0; i < ChangedPlaces; ++i) {
        // The middle of each sixth of the file: 4,166,666 for the first place, 12,499,999 for the
        // second.
        const qsizetype at = FileSize / ChangedPlaces * i + FileSize / (2 * ChangedPlaces);
        // The first place takes out 79,237 bytes and puts in 83,333, which makes the file 4096
        // bytes longer. The other places replace as many bytes as they insert.
        pair.newer.replace(at, i == 0 ? ChangedRun - 4096 : ChangedRun, programLike(random, ChangedRun));
    }
    pair.what = QStringLiteral("synthetic, not a real build: a program-like file with %1 bytes changed in %2 places "
                               "in place (one longer by 4096)")
                    .arg(ChangedRun * ChangedPlaces)
                    .arg(ChangedPlaces);
    return pair;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// An unreadable file comes back empty, which the callers test for.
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
    // With -x the package is only unpacked into the folder, not installed, so no rights beyond
    // writing there are needed.
    unpack.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, folder});
    // -1 waits without a time limit; a dpkg-deb that could not be started also ends here, with an
    // empty result.
    if (!unpack.waitForFinished(-1) || unpack.exitCode() != 0)
        return {};
    QString largest;
    qint64 size = -1;
    // Links are left out, since a library's short names usually link to the one real file.
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Starting from -1 lets even an empty file count; among files of equal size the first one
        // found stays.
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
    // A colon in a version is stored as %3a in the cache's file names: "name_1%3a2.3_amd64.deb"
    // gives "1:2.3".
    return packageFile.section(QLatin1Char('_'), 1, 1).replace(QStringLiteral("%3a"), QStringLiteral(":"));
}

// Two versions of a library this machine's package cache holds, oldest first.
std::optional<Pair> debianLibraryPair(const QString& base)
{
    const QDir cache(QStringLiteral("/var/cache/apt/archives"));
    // Tried in this order; the first library with two usable, differing versions is taken.
    for (const char* name : {"libmagickcore-6.q16-6", "libzstd-dev"}) {
        QStringList versions
            = cache.entryList({QString::fromLatin1(name) + QStringLiteral("_*.deb")}, QDir::Files, QDir::Name);
        if (versions.size() < 2)
            continue;
        QProcess compare;
        // dpkg decides the order, because as text 1.10 would come before 1.9. The single QProcess
        // can be started again for each comparison since the wait has seen the previous one end.
        std::sort(versions.begin(), versions.end(), [&](const QString& a, const QString& b) {
            compare.start(QStringLiteral("dpkg"),
                {QStringLiteral("--compare-versions"), versionOf(a), QStringLiteral("lt"), versionOf(b)});
            return compare.waitForFinished(-1) && compare.exitCode() == 0;
        });
        Pair pair;
        pair.label = QStringLiteral("Debian library");
        // With more than two versions in the cache, the oldest is set against the newest and those
        // between are ignored.
        pair.older = largestFileOf(cache.filePath(versions.first()), base + QStringLiteral("/older"));
        pair.newer = largestFileOf(cache.filePath(versions.last()), base + QStringLiteral("/newer"));
        // Packages of two versions can hold the same library bytes; such a pair would measure
        // nothing, so the next name is tried.
        if (!pair.older.isEmpty() && !pair.newer.isEmpty() && pair.older != pair.newer) {
            pair.what = QStringLiteral("%1 from %2 to %3")
                            .arg(QString::fromLatin1(name), versionOf(versions.first()), versionOf(versions.last()));
            return pair;
        }
    }
    return std::nullopt;
}

qint64 compressedSize(const QByteArray& bytes)
{
    // ZSTD_compressBound is the largest size the result can have, so the buffer cannot be too
    // small.
    QByteArray out(static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(bytes.size()))), Qt::Uninitialized);
    const size_t size = ZSTD_compress(out.data(), static_cast<size_t>(out.size()), bytes.constData(),
        static_cast<size_t>(bytes.size()), CompressionLevel);
    return ZSTD_isError(size) ? -1 : static_cast<qint64>(size);
}

// Compares position by position and counts a difference in length as changed: 10 bytes against the
// same 10 plus 2 more gives 2. Bytes that merely moved mostly count as changed too, so one early
// insertion can make this figure large while the patch stays small.
qint64 bytesChangedInPlace(const QByteArray& older, const QByteArray& newer)
{
    const qsizetype common = std::min(older.size(), newer.size());
    qint64 changed = std::max(older.size(), newer.size()) - common;
    for (qsizetype i = 0; i < common; ++i) {
        changed += older[i] != newer[i] ? 1 : 0;
    }
    return changed;
}

// Both roads for one pair, in alternating rounds; false and a message on stderr on any failure.
bool measure(const Pair& pair, const QString& folder, int rounds, Figures& figures)
{
    QDir().mkpath(folder);
    // The file names are the same for every pair, whatever its content is. The version in the old
    // name is the one given to the tool with --from.
    const QString oldFile = folder + QStringLiteral("/Merkantor-4.2.0.118.exe");
    const QString newFile = folder + QStringLiteral("/Merkantor.exe");
    const QString patchFile = folder + QStringLiteral("/Merkantor-4.2.0.118.zst");
    if (!write(oldFile, pair.older) || !write(newFile, pair.newer)) {
        std::fprintf(stderr, "cannot write the files of %s\n", qPrintable(pair.label));
        return false;
    }
    QElapsedTimer making;
    // Started before the process, so makeSeconds includes the tool's start and its reading and
    // writing of files.
    making.start();
    QProcess publish;
    publish.start(QStringLiteral(VZ_PUBLISH_TOOL),
        {QStringLiteral("delta"), oldFile, newFile, patchFile, QStringLiteral("--from"), QStringLiteral("4.2.0.118")});
    if (!publish.waitForFinished(-1) || publish.exitCode() != 0) {
        std::fprintf(stderr, "vazazezaduz-publish delta failed: %s\n", publish.readAllStandardError().constData());
        return false;
    }
    figures.makeSeconds = secondsOf(making);
    const QByteArray patch = readAll(patchFile);
    // Taken once from the file on disk; both roads must end with this digest to count as done.
    const QString newDigest = vz::InstallFiles::sha256Hex(newFile);
    figures.fullBytes = pair.newer.size();
    figures.patchBytes = patch.size();
    figures.compressedBytes = compressedSize(pair.newer);
    figures.bytesChangedInPlace = bytesChangedInPlace(pair.older, pair.newer);

    // The handlers answer from memory and hold references to pair and patch, so the server has to
    // be stopped before this function returns.
    httplib::Server server;
    server.Get("/files/Merkantor.exe", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            pair.newer.constData(), static_cast<size_t>(pair.newer.size()), "application/octet-stream");
    });
    server.Get("/files/Merkantor-4.2.0.118.zst", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(patch.constData(), static_cast<size_t>(patch.size()), "application/octet-stream");
    });
    // Bound before the thread starts, so the port is known for the address and the system already
    // queues connections.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString address = QStringLiteral("http://127.0.0.1:%1/files/").arg(port);

    const vz::SystemClock clock;
    vz::RunLog log(clock, vz::RegionalSettings::fromSystem());
    NullView view;
    vz::ModuleDownloader downloader(
        log, view, [] { return std::make_unique<vz::PlainHttpClient>(); }, folder);
    // The full road: download, digest.
    const auto fullRoad = [&] {
        QString local;
        const bool done = downloader.DownloadFile(address + QStringLiteral("Merkantor.exe"), local)
            && vz::InstallFiles::sha256Hex(local) == newDigest;
        // Removed on failure too, so each round downloads to a clean place.
        QFile::remove(local);
        return done;
    };
    // The patch road: download, the rebuild, the new file's digest.
    double rebuildSeconds = 0;
    // Leaves the time of the rebuild alone in rebuildSeconds, which the loop below collects after
    // each round.
    const auto patchRoad = [&] {
        QString local;
        if (!downloader.DownloadFile(address + QStringLiteral("Merkantor-4.2.0.118.zst"), local))
            return false;
        const QString rebuilt = folder + QStringLiteral("/.~vzbench.new");
        // Clears what an earlier round may have left under this name.
        QFile::remove(rebuilt);
        QElapsedTimer timer;
        timer.start();
        try {
            vz::PatchFile::apply(oldFile, local, rebuilt, pair.newer.size() * 2);
        } catch (const vz::PatchError& error) {
            std::fprintf(stderr, "the patch does not apply: %s\n", qPrintable(error.message()));
            QFile::remove(local);
            return false;
        }
        // Stops before the digest, which belongs to the road's time but not to the rebuild's.
        rebuildSeconds = secondsOf(timer);
        // A rebuild with the wrong bytes fails the road, so its time never reaches the figures.
        const bool done = vz::InstallFiles::sha256Hex(rebuilt) == newDigest;
        QFile::remove(local);
        QFile::remove(rebuilt);
        return done;
    };
    std::vector<double> full;
    std::vector<double> patched;
    std::vector<double> rebuilds;
    std::vector<double> ratios;
    bool done = true;
    // After a failure the short circuit keeps the other road from running. A time is still added,
    // which keeps the lists the same length for back() below.
    const auto timed = [&](const std::function<bool()>& road, std::vector<double>& into) {
        QElapsedTimer timer;
        timer.start();
        done = done && road();
        into.push_back(secondsOf(timer));
    };
    for (int round = 0; round < rounds && done; ++round) {
        // Each road goes first in every other round, so neither always meets a warm cache.
        if (round % 2 == 0) {
            timed(fullRoad, full);
            timed(patchRoad, patched);
        } else {
            timed(patchRoad, patched);
            timed(fullRoad, full);
        }
        rebuilds.push_back(rebuildSeconds);
        // Both times come from the same round, so a spell in which the machine is slow weighs on
        // both sides of the ratio.
        ratios.push_back(patched.back() / full.back());
    }
    // stop() makes listen_after_bind return, so it must come before join(), which would otherwise
    // wait forever. The failure return below comes after both, because destroying a thread that
    // was not joined ends the program.
    server.stop();
    serving.join();
    if (!done) {
        std::fprintf(stderr, "a road failed for %s\n", qPrintable(pair.label));
        return false;
    }
    // Medians, so that one disturbed round does not shift the result.
    figures.fullSeconds = median(full);
    figures.patchSeconds = median(patched);
    figures.rebuildSeconds = median(rebuilds);
    figures.timeRatio = median(ratios);
    return true;
}

void print(const Pair& pair, const Figures& figures, int rounds)
{
    const auto full = static_cast<double>(figures.fullBytes);
    const auto patch = static_cast<double>(figures.patchBytes);
    std::printf("\n%s: %s\n", qPrintable(pair.label), qPrintable(pair.what));
    std::printf("  files: before %lld bytes, after %lld bytes; %lld bytes differ in place\n",
        static_cast<long long>(pair.older.size()), static_cast<long long>(pair.newer.size()),
        static_cast<long long>(figures.bytesChangedInPlace));
    // "Fewer" is the larger size divided by the patch: 50,000,000 against 500,000 bytes prints as
    // 100.0x. The second ratio asks what the patch gains over simply sending the new file
    // compressed.
    std::printf("  bytes sent: full %lld, patch %lld (%.1fx fewer); the new file alone, zstd level %d, %lld (the patch "
                "%.1fx fewer than that)\n",
        static_cast<long long>(figures.fullBytes), static_cast<long long>(figures.patchBytes), full / patch,
        CompressionLevel, static_cast<long long>(figures.compressedBytes),
        static_cast<double>(figures.compressedBytes) / patch);
    std::printf("  patch made by vazazezaduz-publish delta in %.2f s\n", figures.makeSeconds);
    std::printf("  loopback, %d alternating rounds, medians: full download + digest %.4f s; patch download + rebuild "
                "+ digest %.4f s (rebuild alone %.4f s); patch/full time %.2f\n",
        rounds, figures.fullSeconds, figures.patchSeconds, figures.rebuildSeconds, figures.timeRatio);
    // The line's time for the bytes plus the loopback road's own time.
    for (const double mbit : {100.0, 10.0, 2.0}) {
        // 10 Mbit/s is 1,250,000 bytes a second, so a full file of 50,000,000 bytes adds 40 s to
        // its loopback time.
        const double bytesPerSecond = mbit * 1e6 / 8;
        std::printf("    computed for a %5.0f Mbit/s line: full %8.2f s, patch %7.2f s\n", mbit,
            full / bytesPerSecond + figures.fullSeconds, patch / bytesPerSecond + figures.patchSeconds);
    }
}

// Each rebuild's edits applied to a copy of only the files they change.
int checkEdits()
{
    for (const vz::bench::Rebuild& rebuild : vz::bench::nextReleases()) {
        // A fresh folder for each rebuild, because each set of edits starts from the unchanged
        // source.
        QTemporaryDir work;
        QStringList before;
        for (const vz::bench::SourceEdit& edit : rebuild.edits) {
            const QString target = work.filePath(edit.file);
            QDir().mkpath(QFileInfo(target).path());
            // QFile::copy does not overwrite, so two edits of one rebuild that name the same file
            // would fail here.
            if (!QFile::copy(QStringLiteral(VZ_SOURCE_DIR "/") + edit.file, target)) {
                std::fprintf(stderr, "%s cannot be copied\n", qPrintable(edit.file));
                return 1;
            }
            // One entry for each edit, in the same order; the check below pairs them by index.
            before << QString::fromUtf8(readAll(target));
        }
        if (const QString error = vz::bench::applyEdits(work.path(), rebuild.edits); !error.isEmpty()) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(rebuild.label), qPrintable(error));
            return 1;
        }
        for (std::size_t i = 0; i < rebuild.edits.size(); ++i) {
            const vz::bench::SourceEdit& edit = rebuild.edits[i];
            const QString after = QString::fromUtf8(readAll(work.filePath(edit.file)));
            // Looks at the files themselves instead of relying on applyEdits alone. A pattern edit
            // carries no fixed new text, so for it only a change is asked for.
            if (after == before.at(static_cast<qsizetype>(i)) || (!edit.pattern && !after.contains(edit.after))) {
                std::fprintf(
                    stderr, "%s: the edit left %s as it was\n", qPrintable(rebuild.label), qPrintable(edit.file));
                return 1;
            }
        }
        std::printf("%s: %zu edits apply\n", qPrintable(rebuild.label), rebuild.edits.size());
    }
    return 0;
}

// A missing option, a missing or unreadable number, zero and negative values all give the
// fallback: "--rounds 0" runs the default 9.
int numberAfter(const QStringList& arguments, const QString& option, int fallback)
{
    const qsizetype at = arguments.indexOf(option);
    bool number = false;
    const int value = at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toInt(&number) : 0;
    return number && value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // Returns before any build or measurement, so this check is quick.
    if (arguments.contains(QStringLiteral("--check-edits"))) {
        return checkEdits();
    }
    const int rounds = numberAfter(arguments, QStringLiteral("--rounds"), DefaultRounds);
    const int jobs = numberAfter(arguments, QStringLiteral("--jobs"), DefaultJobs);
    // All copies, builds and downloads go below this folder, which is removed when main returns.
    QTemporaryDir work;
    const QString base = work.path();
    // A failure does not stop the remaining pairs; it only shows in the exit code.
    bool failed = false;

    std::vector<Pair> pairs;
    if (!arguments.contains(QStringLiteral("--no-build"))) {
        vz::bench::OwnProgramBuilds builds(QStringLiteral(VZ_SOURCE_DIR), base + QStringLiteral("/own"), jobs);
        const std::vector<vz::bench::Rebuild> rebuilds = vz::bench::nextReleases();
        const std::vector<QByteArray> programs = builds.build(rebuilds);
        // One program more than there are rebuilds, because the first is the unchanged source. On
        // any failure build() returns an empty list.
        if (programs.size() == rebuilds.size() + 1) {
            std::printf("%s built %zu times (Release, -j %d) in %.1f s\n", qPrintable(builds.programPath()),
                programs.size(), jobs, builds.seconds());
            for (std::size_t i = 0; i < rebuilds.size(); ++i) {
                // Every rebuild is set against programs[0], not against the rebuild before it.
                pairs.push_back({rebuilds[i].label, rebuilds[i].what, programs[0], programs[i + 1]});
            }
        } else {
            const QString log = builds.log();
            // Only the last 4000 characters of the log, where the error usually stands.
            std::fprintf(stderr, "the own program's builds failed: %s\n%s\n", qPrintable(builds.error()),
                qPrintable(log.right(4000)));
            failed = true;
        }
    }
    if (std::optional<Pair> library = debianLibraryPair(base + QStringLiteral("/debian"))) {
        pairs.push_back(std::move(*library));
    } else {
        // Not counted as a failure, since it depends on what the machine's cache happens to hold.
        std::printf("Debian library: not measured, the package cache holds no two versions of one of the libraries "
                    "looked for\n");
    }
    const qsizetype pairAt = arguments.indexOf(QStringLiteral("--pair"));
    // Both paths must follow the option; with fewer, the option is passed over without a message.
    if (pairAt >= 0 && pairAt + 2 < arguments.size()) {
        pairs.push_back({QStringLiteral("given pair"),
            QStringLiteral("%1 to %2").arg(arguments.at(pairAt + 1), arguments.at(pairAt + 2)),
            readAll(arguments.at(pairAt + 1)), readAll(arguments.at(pairAt + 2))});
    }
    // Needs nothing from the machine, so there is at least this pair to measure.
    pairs.push_back(syntheticPair());

    // Holds pointers into pairs, so pairs must not grow from here on.
    std::vector<std::pair<const Pair*, Figures>> measured;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const Pair& pair = pairs[i];
        Figures figures;
        if (pair.older.isEmpty() || pair.newer.isEmpty()) {
            std::fprintf(stderr, "%s: cannot read the two builds\n", qPrintable(pair.label));
            failed = true;
        } else if (measure(pair, base + QStringLiteral("/pair%1").arg(i), rounds, figures)) {
            print(pair, figures, rounds);
            measured.emplace_back(&pair, figures);
        } else {
            failed = true;
        }
    }

    std::printf("\n%-38s %12s %11s %7s %9s %9s %10s\n", "pair", "full bytes", "patch bytes", "fewer", "full s",
        "patch s", "patch/full");
    // Only the pairs measured in full get a line; failed ones were reported on stderr.
    for (const auto& [pair, figures] : measured) {
        std::printf("%-38s %12lld %11lld %6.1fx %9.4f %9.4f %10.2f\n", qPrintable(pair->label),
            static_cast<long long>(figures.fullBytes), static_cast<long long>(figures.patchBytes),
            static_cast<double>(figures.fullBytes) / static_cast<double>(figures.patchBytes), figures.fullSeconds,
            figures.patchSeconds, figures.timeRatio);
    }
    return failed ? 1 : 0;
}
