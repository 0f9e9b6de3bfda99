/*
 * Runs GetFileVersion and readFileVersion on whole files and compares the four-part version that
 * comes out. The files come from three places: PE and ELF images built into a temporary folder,
 * samples kept with the tests, and programs present on the machine. Whatever holds no readable
 * version has to give all zeros, whether it is damaged, not a program, a folder, a device or
 * absent.
 */
#include "support/FileVersion.h"
#include "common/TestHelpers.h"
#include "fileinfo/ElfBuilder.h"
#include "pebuilder/PeBuilder.h"
#include "platform/fileinfo/FileInfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

class FileVersionOnDisk : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        test::writeFile(path, content);
        return path;
    }

    QTemporaryDir m_dir;
};

TEST_F(FileVersionOnDisk, Pe32AndPe32Plus)
{
    pe::PeOptions pe32;
    pe32.fileVersion = {4, 3, 2, 1};
    pe32.productVersion = {4, 3, 0, 0};
    pe::PeOptions pe32Plus = pe32;
    pe32Plus.pe32Plus = true;
    pe32Plus.fileVersion = {10, 0, 19041, 3636};

    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(write(QStringLiteral("app.exe"), pe::buildPe(pe32)))),
        QStringLiteral("4.3.2.1"));
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(write(QStringLiteral("Listograf.exe"), pe::buildPe(pe32Plus)))),
        QStringLiteral("10.0.19041.3636"));
    // The name does not matter, only the content.
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(write(QStringLiteral("module.bin"), pe::buildPe(pe32)))),
        QStringLiteral("4.3.2.1"));
    // Reads the app.exe written by the first check above. Each word packs two parts, the first in
    // the high 16 bits: 4 and 3 give 0x00040003, 2 and 1 give 0x00020001.
    const FileVersionWords words = readFileVersion(m_dir.filePath(QStringLiteral("app.exe")));
    EXPECT_EQ(words.ms, 0x00040003u);
    EXPECT_EQ(words.ls, 0x00020001u);
}

TEST_F(FileVersionOnDisk, ElfWithPackageNote)
{
    test::ElfOptions options;
    // For an ELF file the version is the "version" value of the JSON text in its package note.
    options.packageJson = QByteArrayLiteral(R"({"type":"deb","version":"2.5.0.17"})");
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(write(QStringLiteral("tool"), test::buildElf(options)))),
        QStringLiteral("2.5.0.17"));
}

TEST_F(FileVersionOnDisk, NothingReadableGivesZero)
{
    pe::PeOptions noResource;
    noResource.withVersionResource = false;
    // The files are written while this array is initialised, so they exist before the loop starts.
    // notes.txt holds text that looks like a version, which must not be picked up.
    const QString paths[] = {
        write(QStringLiteral("plain.exe"), pe::buildPe(noResource)),
        write(QStringLiteral("empty.exe"), QByteArray()),
        write(QStringLiteral("notes.txt"), QByteArrayLiteral("Ver=1.2.3.4\r\n")),
        write(QStringLiteral("script.sh"), QByteArrayLiteral("#!/bin/sh\nexit 0\n")),
        m_dir.path(), // a folder
        m_dir.filePath(QStringLiteral("missing.exe")), // nothing
        QString(), // no path at all
        QStringLiteral("/dev/zero"), // endless: must not be read
        QStringLiteral("/dev/null"),
    };
    for (const QString& path : paths) {
        // Both entry points are checked, and the path is added to the message because the loop
        // would otherwise not tell which file failed.
        EXPECT_EQ(GetFileVersion(path), TSimpleVersion {}) << path.toStdString();
        EXPECT_EQ(readFileVersion(path), FileVersionWords {}) << path.toStdString();
    }
}

TEST_F(FileVersionOnDisk, LinkToAProgramFile)
{
    const QString target = write(QStringLiteral("real.exe"), pe::buildPe({}));
    const QString link = m_dir.filePath(QStringLiteral("link.exe"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(link)), QStringLiteral("1.2.3.4"));
}

// Samples in tests/data/fileinfo, written once by make_fileinfo_samples.
TEST(FileVersionSamples, BaselinesAreReadable)
{
    // The baselines show that the sample kinds are readable at all; without that, the zeros
    // expected from the broken variants would prove little.
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(test::testDataPath(QStringLiteral("fileinfo/pe32_valid.exe")))),
        QStringLiteral("1.2.3.4"));
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(test::testDataPath(QStringLiteral("fileinfo/pe32plus_valid.exe")))),
        QStringLiteral("1.2.3.4"));
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(test::testDataPath(QStringLiteral("fileinfo/elf64_valid")))),
        QStringLiteral("1.2.3.4"));
}

class BrokenSample : public ::testing::TestWithParam<const char*> { };

TEST_P(BrokenSample, GivesZero)
{
    const QString path = test::testDataPath(QStringLiteral("fileinfo/") + QString::fromUtf8(GetParam()));
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(path)), QStringLiteral("0.0.0.0"));
}

// These names have to match the files make_fileinfo_samples writes. A new broken sample is tested
// only once it is listed here too.
INSTANTIATE_TEST_SUITE_P(Samples, BrokenSample,
    ::testing::Values("pe32_truncated.exe", "pe32plus_truncated.exe", "pe32_resource_rva_outside.exe",
        "pe32_resource_loop.exe", "pe32plus_language_loop.exe", "pe32_bad_fixedinfo_signature.exe",
        "pe32_wrong_key.exe", "pe32_huge_data_size.exe", "pe32plus_no_version.exe", "empty.exe", "text.exe",
        "mz_text.txt", "elf64_truncated", "elf64_note_size_huge", "elf32_section_headers_outside"));

#ifdef VZ_NOTED_PROGRAM
// A program linked with --package-metadata, as the linker writes it.
TEST(FileVersionOfLinkedProgram, PackageMetadataNote)
{
    // The macro has to expand to a string literal, as QStringLiteral needs one. The expected
    // version is the one given to the linker, so the two must change together.
    EXPECT_EQ(SimpleVersionToStr(GetFileVersion(QStringLiteral(VZ_NOTED_PROGRAM))), QStringLiteral("3.14.15.92"));
}
#endif

TEST(FileVersionOfSystemProgram, BinTrueWithoutNoteIsZero)
{
    const QString path = QStringLiteral("/bin/true");
    // A system without this program skips the test instead of failing it.
    if (!QFile::exists(path)) {
        GTEST_SKIP() << "no /bin/true here";
    }
    const QByteArray content = test::readAll(path);
    // The literal is split because a hex escape takes in every hex digit after it, and the F and D
    // of "FDO" would join \xca. The length 7 is four bytes plus three letters, without the closing
    // zero.
    const bool hasPackageNote = content.contains(QByteArray("\x7e\x1a\xfe\xca"
                                                            "FDO",
        7));
    const TSimpleVersion version = GetFileVersion(path);
    // Whether the program has a note depends on the system, so the expectation follows a plain
    // byte search that does not use the reader under test.
    if (hasPackageNote) {
        EXPECT_TRUE(IsVersionSet(version));
    } else {
        EXPECT_EQ(version, TSimpleVersion {});
    }
}

} // namespace
} // namespace vz
