// Throughput of TMD5 against the system's md5sum on the same file.
//
// Usage: bench_md5 [MiB]   (default 256)
//
// Writes MiB of pseudo-random bytes to a temporary file, then digests the file
// with TMD5 (read from the file in 1 MiB chunks, so file reading is included as
// it is for md5sum) and with md5sum. The two alternate five times; the best time of each counts.

#include "support/MessageDigest5.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr qint64 Chunk = 1024 * 1024;
constexpr int Rounds = 5;

struct Timed {
    QString digest; // lower-case hex
    double seconds = 0;
};

// splitmix64: fast, fixed sequence, good enough to defeat any shortcut.
class PseudoRandom {
public:
    explicit PseudoRandom(quint64 seed)
        : m_state(seed)
    {
    }
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    quint64 m_state;
};

bool writeRandomFile(QFile& file, qint64 mebibytes)
{
    PseudoRandom random(0x5EEDF00DULL);
    QByteArray buffer(Chunk, '\0');
    for (qint64 i = 0; i < mebibytes; ++i) {
        for (qsizetype pos = 0; pos < buffer.size(); pos += 8) {
            const quint64 word = random.next();
            std::memcpy(buffer.data() + pos, &word, 8);
        }
        if (file.write(buffer) != buffer.size()) {
            return false;
        }
    }
    return file.flush();
}

std::optional<Timed> timeOurs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray buffer(Chunk, '\0');
    QElapsedTimer timer;
    timer.start();
    const std::shared_ptr<vz::IMD5> md5 = vz::CreateMD5();
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        md5->Update(buffer, static_cast<quint32>(n));
    }
    const QString digest = md5->AsString().toLower();
    return Timed {digest, static_cast<double>(timer.nsecsElapsed()) / 1e9};
}

std::optional<Timed> timeMd5sum(const QString& path)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("md5sum"), {path});
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return Timed {QString::fromLatin1(process.readAllStandardOutput().left(32)), seconds};
}

// Keeps the faster of two timings of the same digest.
void keepBest(std::optional<Timed>& best, const Timed& one)
{
    if (!best || one.seconds < best->seconds) {
        best = one;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qint64 mebibytes = args.size() > 1 ? args[1].toLongLong() : 256;
    if (mebibytes <= 0) {
        std::fprintf(stderr, "usage: bench_md5 [MiB]\n");
        return 2;
    }

    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/bench_md5-XXXXXX.bin"));
    if (!file.open() || !writeRandomFile(file, mebibytes)) {
        std::fprintf(stderr, "cannot write the temporary file\n");
        return 1;
    }
    file.close();

    std::printf("input: %lld MiB of pseudo-random bytes in %s\n", static_cast<long long>(mebibytes),
        qPrintable(file.fileName()));
    std::printf("TMD5 reads the file in 1 MiB chunks; best of %d runs each\n", Rounds);

    // Interleaved, so a change in the machine's load hits both alike.
    std::optional<Timed> ours;
    std::optional<Timed> theirs;
    for (int i = 0; i < Rounds; ++i) {
        const std::optional<Timed> oursOnce = timeOurs(file.fileName());
        const std::optional<Timed> theirsOnce = timeMd5sum(file.fileName());
        if (!oursOnce || !theirsOnce) {
            std::fprintf(stderr, "%s failed\n", oursOnce ? "md5sum" : "TMD5");
            return 1;
        }
        keepBest(ours, *oursOnce);
        keepBest(theirs, *theirsOnce);
    }

    const double oursRate = static_cast<double>(mebibytes) / ours->seconds;
    const double theirsRate = static_cast<double>(mebibytes) / theirs->seconds;
    std::printf("TMD5:   %8.1f MiB/s  (%.3f s)  %s\n", oursRate, ours->seconds, qPrintable(ours->digest));
    std::printf("md5sum: %8.1f MiB/s  (%.3f s)  %s\n", theirsRate, theirs->seconds, qPrintable(theirs->digest));
    std::printf("ratio TMD5/md5sum: %.3f\n", oursRate / theirsRate);
    const bool agree = ours->digest == theirs->digest;
    std::printf("digests agree: %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
}
