// Throughput of TMD5 against the system's md5sum on the same file.
//
// Usage: bench_md5 [MiB]   (default 256)
//        bench_md5 --digest <file>   one digest, printed as md5sum prints it
//
// Writes MiB of pseudo-random bytes to a temporary file, then digests the file
// with TMD5 (this program started again with --digest; it reads the file in
// 1 MiB chunks) and with md5sum, each a whole process, so starting and reading
// count on both sides. The two alternate; the medians count.

#include "support/MessageDigest5.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Must stay a multiple of 8, because writeRandomFile fills the buffer in 8-byte words: 1,048,576 /
// 8 = 131,072 words.
constexpr qint64 Chunk = 1024 * 1024;
// An odd count lets median() take a measured value: with 15 rounds it is index 7 of the sorted
// list.
constexpr int Rounds = 15;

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
        // Unsigned arithmetic wraps modulo 2^64. The mixing below works on the copy z, so the
        // state itself only ever moves by this constant.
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
        // A short write counts as a failure just like -1, since both digests need the full size
        // for the MiB/s figures to hold.
        if (file.write(buffer) != buffer.size()) {
            return false;
        }
    }
    // QFile buffers writes, and the child processes open the file by name, so the buffered bytes
    // must reach the system first.
    return file.flush();
}

// The return value becomes the exit code of the child process; timeProcess drops a run whose code
// is not 0.
int digestOnce(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 1;
    }
    QByteArray buffer(Chunk, '\0');
    const std::shared_ptr<vz::IMD5> md5 = vz::CreateMD5();
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0) {
            return 1;
        }
        if (n == 0) {
            break;
        }
        // Only the first n bytes are new. After a short read the rest of the buffer still holds
        // the previous chunk.
        md5->Update(buffer, static_cast<quint32>(n));
    }
    // The digest must come first and in lower case: timeProcess cuts off the first 32 characters,
    // and main compares them with md5sum's as they are.
    std::printf("%s  %s\n", qPrintable(md5->AsString().toLower()), qPrintable(path));
    return 0;
}

std::optional<Timed> timeProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // -1 waits without a time limit. A program that cannot be started also makes waitForFinished
    // return false.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return Timed {QString::fromLatin1(process.readAllStandardOutput().left(32)), seconds};
}

// Sorts its own copy, so the caller's lists keep the order of the rounds. The list must not be
// empty. For {4, 1, 3, 2} the result is (2 + 3) / 2 = 2.5.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--digest")) {
        return digestOnce(args[2]);
    }
    // Text that is not a number converts to 0 and so ends in the usage message, as do zero and
    // negative sizes.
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
    // Closing keeps the file on disk; QTemporaryFile removes it when the object is destroyed at
    // the end of main.
    file.close();

    std::printf("input: %lld MiB of pseudo-random bytes in %s\n", static_cast<long long>(mebibytes),
        qPrintable(file.fileName()));
    std::printf("whole processes, %d rounds in turn, medians\n", Rounds);

    // Interleaved, so a change in the machine's load hits both alike.
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> ratios;
    QString oursDigest;
    QString theirsDigest;
    for (int i = 0; i < Rounds; ++i) {
        const std::optional<Timed> oursOnce
            = timeProcess(QCoreApplication::applicationFilePath(), {QStringLiteral("--digest"), file.fileName()});
        const std::optional<Timed> theirsOnce = timeProcess(QStringLiteral("md5sum"), {file.fileName()});
        if (!oursOnce || !theirsOnce) {
            std::fprintf(stderr, "%s failed\n", oursOnce ? "md5sum" : "TMD5");
            return 1;
        }
        ours.push_back(oursOnce->seconds);
        theirs.push_back(theirsOnce->seconds);
        // Both digest the same bytes, so the inverse ratio of times is the ratio of throughputs:
        // 0.5 s for md5sum and 0.4 s for TMD5 give 1.25, TMD5 being faster.
        ratios.push_back(theirsOnce->seconds / oursOnce->seconds);
        oursDigest = oursOnce->digest;
        theirsDigest = theirsOnce->digest;
    }

    const double mib = static_cast<double>(mebibytes);
    std::printf("TMD5:   %8.1f MiB/s  (%.3f s)  %s\n", mib / median(ours), median(ours), qPrintable(oursDigest));
    std::printf("md5sum: %8.1f MiB/s  (%.3f s)  %s\n", mib / median(theirs), median(theirs), qPrintable(theirsDigest));
    std::printf("throughput TMD5/md5sum: %.3f (min %.3f max %.3f)\n", median(ratios),
        *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    // The digests compared are those of the last round; a difference also sets the exit code.
    const bool agree = oursDigest == theirsDigest;
    std::printf("digests agree: %s\n", agree ? "yes" : "NO");
    return agree ? 0 : 1;
}
