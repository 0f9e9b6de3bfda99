// Writes the sample files of tests/data/fileinfo: one readable baseline of each
// kind and broken variants of it. Run once; the output is kept with the tests.
//   make_fileinfo_samples <folder>

#include "fileinfo/ElfBuilder.h"
#include "pebuilder/PeBuilder.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <functional>

using vz::pe::buildPe;
using vz::pe::PeOptions;
using vz::test::buildElf;
using vz::test::ElfOptions;

namespace {

// Starts each PE sample from the same options and runs spoil last, so that it can override any of
// them. A broken sample then differs from its baseline only in what its lambda changes. An empty
// spoil is not called and gives the baseline itself.
PeOptions pe(bool pe32Plus, const std::function<void(PeOptions&)>& spoil = {})
{
    PeOptions options;
    options.pe32Plus = pe32Plus;
    options.withOtherResources = true;
    if (spoil) {
        spoil(options);
    }
    return options;
}

bool write(const QDir& folder, const char* name, const QByteArray& bytes)
{
    QFile file(folder.filePath(QString::fromUtf8(name)));
    // A short write counts as a failure like a failed open. QFile does not create missing folders,
    // so the target folder must already exist.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", name);
        return false;
    }
    return true;
}

// Cut inside VS_FIXEDFILEINFO, just after its signature.
QByteArray truncatedInFixedInfo(const QByteArray& image)
{
    // The signature takes 4 of the 10 bytes kept from its start. The first file version word lies
    // at bytes 8 to 11, so the cut falls in its middle. The image must contain the signature, as
    // indexOf would otherwise return -1.
    return image.left(image.indexOf(QByteArray("\xbd\x04\xef\xfe", 4)) + 10);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    ElfOptions elf32;
    elf32.is64 = false;
    elf32.sectionHeaderOffset = 0x10000;
    ElfOptions hugeNote;
    // Just 256 short of 2^32: a 32-bit sum with any offset of 256 or more would wrap to a small
    // number.
    hugeNote.descriptorSize = 0xFFFFFF00;

    // Baselines and spoiled variants share one table. FileVersionTest.cpp refers to the files by
    // these names, so a renamed entry has to be renamed there as well.
    const std::pair<const char*, QByteArray> samples[] = {
        {"pe32_valid.exe", buildPe(pe(false))},
        {"pe32plus_valid.exe", buildPe(pe(true))},
        {"elf64_valid", buildElf({})},
        {"pe32_truncated.exe", truncatedInFixedInfo(buildPe(pe(false)))},
        {"pe32plus_truncated.exe", buildPe(pe(true)).left(0x300)},
        {"pe32_resource_rva_outside.exe", buildPe(pe(false, [](PeOptions& o) { o.resourceRva = 0x00F00000; }))},
        {"pe32_resource_loop.exe", buildPe(pe(false, [](PeOptions& o) { o.versionTypeLoopsToRoot = true; }))},
        {"pe32plus_language_loop.exe", buildPe(pe(true, [](PeOptions& o) { o.languageLoopsToNameDirectory = true; }))},
        {"pe32_bad_fixedinfo_signature.exe",
            buildPe(pe(false, [](PeOptions& o) { o.fixedInfoSignature = 0xFEEF04BE; }))},
        {"pe32_wrong_key.exe",
            buildPe(pe(false, [](PeOptions& o) { o.versionKey = QStringLiteral("VS_VERSION_INFX"); }))},
        {"pe32_huge_data_size.exe", buildPe(pe(false, [](PeOptions& o) { o.resourceDataSize = 0x7FFFFFFF; }))},
        {"pe32plus_no_version.exe", buildPe(pe(true, [](PeOptions& o) { o.withVersionResource = false; }))},
        {"empty.exe", QByteArray()},
        {"text.exe", QByteArrayLiteral("[14]\r\nVer=1.2.3.4\r\nURL=http://127.0.0.1/Listograf.exe\r\n")},
        {"mz_text.txt", QByteArrayLiteral("MZ is not always a program.\n")},
        {"elf64_truncated", buildElf({}).left(200)},
        {"elf64_note_size_huge", buildElf(hugeNote)},
        {"elf32_section_headers_outside", buildElf(elf32)},
    };
    for (const auto& [name, bytes] : samples) {
        // The first failure ends the run with code 1; samples written before it stay in the
        // folder. Wrong usage returns 2 instead.
        if (!write(folder, name, bytes)) {
            return 1;
        }
    }
    return 0;
}
