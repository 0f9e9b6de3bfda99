/*
 * Applies the input as a zstd patch to a fixed reference file and checks that the result stays
 * within the limit or that a refusal leaves no output. The setup is made once and its files are
 * used again for every input, so each run overwrites the patch, removes the old output and finally
 * confirms that the reference is unchanged.
 */
#include "FuzzSupport.h"

#include "run/install/PatchFile.h"

#include <QFile>
#include <QFileInfo>

#define ZSTD_STATIC_LINKING_ONLY // ZSTD_getFrameHeader
#include <zstd.h>

namespace {

using vz::fuzz::check;

// 1 MiB, 16 times the size of the reference.
constexpr qint64 OutputLimit = 1 << 20;
// The program allows windows up to 2 GiB; the fuzzer's own memory limit is
// lower, so larger windows are left to the tests.
constexpr unsigned long long FuzzWindowLimit = 64ULL << 20;

// 64 KiB that the seeds' patches were made against (fuzz/seeds/Patch/README.md).
QByteArray referenceBytes()
{
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    quint32 state = 7;
    for (auto& byte : bytes) {
        // The arithmetic wraps at 32 bits, so the bytes are the same on every machine: from 7 the
        // first state is 1025555898, whose top byte is 61. Other constants would no longer match
        // the seeds' patches.
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

bool write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

// The order of the members matters: the paths are built from root, and the constructor writes
// content that must already be filled in.
struct Setup {
    QString root = vz::fuzz::workFolder(QStringLiteral("patch"));
    QString reference = root + QStringLiteral("/Modul.exe");
    QString patch = root + QStringLiteral("/zakrpa.zst");
    QString output = root + QStringLiteral("/.~vzfuzz.new");
    QByteArray referenceContent = referenceBytes();

    Setup() { check(write(reference, referenceContent), "the reference is written"); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Setup setup;
    ZSTD_frameHeader header {};
    // Zero means the header was read completely. Input with a broken or cut header goes on to
    // apply, which has to refuse it properly.
    if (ZSTD_getFrameHeader(&header, data, size) == 0 && header.windowSize > FuzzWindowLimit) {
        return 0;
    }
    check(write(setup.patch, vz::fuzz::bytes(data, size)), "the patch is written");
    // An output left by the previous input would otherwise fail the check that a refused patch
    // leaves none.
    QFile::remove(setup.output);
    try {
        vz::PatchFile::apply(setup.reference, setup.patch, setup.output, OutputLimit);
        check(QFileInfo(setup.output).size() <= OutputLimit, "a rebuilt file stays within its limit");
    } catch (const vz::PatchError& error) {
        check(error.what()[0] != '\0', "a refusal is explained");
        check(!QFileInfo::exists(setup.output), "a refused patch leaves no output");
    }
    QFile reference(setup.reference);
    check(reference.open(QIODevice::ReadOnly) && reference.readAll() == setup.referenceContent,
        "the reference is never written");
    return 0;
}
