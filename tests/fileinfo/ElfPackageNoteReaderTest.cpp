/*
 * Checks the reader that takes a package version from a note in an ELF image, using images built
 * for the purpose. Tables of layouts, version texts and faults are combined, so each text and each
 * fault is tried in every layout. Results go through describe, which turns both a version and its
 * absence into text that the tables can state. Further tests cover repeated section headers,
 * images cut short and the version text parser on its own.
 */
#include "platform/fileinfo/ElfPackageNoteReader.h"
#include "fileinfo/ElfBuilder.h"

#include <gtest/gtest.h>

#include <memory>

namespace vz {
namespace {

using test::ElfOptions;

std::string describe(const std::optional<FileVersionWords>& v)
{
    if (!v) {
        return "nothing";
    }
    return QStringLiteral("%1.%2.%3.%4")
        .arg(v->ms >> 16)
        .arg(v->ms & 0xFFFF)
        .arg(v->ls >> 16)
        .arg(v->ls & 0xFFFF)
        .toStdString();
}

// Exactly sized heap copy, so that AddressSanitizer sees reads past the end.
std::optional<FileVersionWords> read(const QByteArray& image)
{
    const std::unique_ptr<char[]> copy(new char[std::size_t(image.size())]);
    std::copy(image.begin(), image.end(), copy.get());
    return readElfPackageVersion(QByteArrayView(copy.get(), image.size()));
}

struct Layout {
    const char* name;
    bool is64;
    bool bigEndian;
    quint32 alignment;
};

// Word size and byte order vary independently; the last entry adds notes padded to 8 bytes, where
// the position after each name and descriptor may differ.
const Layout Layouts[] = {
    {"Elf64Le", true, false, 4},
    {"Elf32Le", false, false, 4},
    {"Elf64Be", true, true, 4},
    {"Elf32Be", false, true, 4},
    {"Elf64LeAlign8", true, false, 8},
};

struct VersionCase {
    const char* name;
    const char* json;
    const char* expected;
};

// Missing parts count as zero and parts after the fourth are dropped. Each part has to fit 16
// bits, so 65535 passes while 65536 voids the whole version instead of being cut. A version that
// is not a JSON string, or not in an object, gives nothing.
const VersionCase Versions[] = {
    {"Full", R"({"type":"deb","version":"1.2.3.4"})", "1.2.3.4"},
    {"TwoParts", R"({"version":"5.6"})", "5.6.0.0"},
    {"OnePart", R"({"version":"12"})", "12.0.0.0"},
    {"PackageRevision", R"({"type":"deb","version":"7.8.9-1"})", "7.8.9.0"},
    {"MoreThanFour", R"({"version":"10.20.30.40.50"})", "10.20.30.40"},
    {"Largest", R"({"version":"65535.65535.65535.65535"})", "65535.65535.65535.65535"},
    {"Spaced", "{ \"name\" : \"x\" ,\n \"version\" : \"3.0.1\" }", "3.0.1.0"},
    {"TooLarge", R"({"version":"1.65536.0.0"})", "nothing"},
    {"NotNumeric", R"({"version":"abc"})", "nothing"},
    {"Epochless", R"({"version":"v1.2"})", "nothing"},
    {"Number", R"({"version":1})", "nothing"},
    {"Empty", R"({"version":""})", "nothing"},
    {"Missing", R"({"type":"rpm","name":"x"})", "nothing"},
    {"NotJson", "version=1.2.3.4", "nothing"},
    {"Array", R"(["version","1.2.3.4"])", "nothing"},
};

class ElfPackageNote : public ::testing::TestWithParam<std::tuple<Layout, VersionCase>> { };

TEST_P(ElfPackageNote, Version)
{
    const auto& [layout, version] = GetParam();
    ElfOptions options;
    options.is64 = layout.is64;
    options.bigEndian = layout.bigEndian;
    options.noteAlignment = layout.alignment;
    options.packageJson = QByteArray(version.json);
    EXPECT_EQ(describe(read(test::buildElf(options))), version.expected) << version.json;
}

INSTANTIATE_TEST_SUITE_P(Cases, ElfPackageNote,
    ::testing::Combine(::testing::ValuesIn(Layouts), ::testing::ValuesIn(Versions)),
    [](const ::testing::TestParamInfo<std::tuple<Layout, VersionCase>>& param) {
        // Joins both names into one such as Elf64Le_Full. Names within a suite must be unique and
        // made of letters, digits and underscores, which binds the table entries too.
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

struct FaultCase {
    const char* name;
    void (*spoil)(ElfOptions&);
};

class ElfFault : public ::testing::TestWithParam<std::tuple<FaultCase, Layout>> { };

TEST_P(ElfFault, GivesNothing)
{
    const auto& [fault, layout] = GetParam();
    ElfOptions options;
    options.is64 = layout.is64;
    options.bigEndian = layout.bigEndian;
    options.noteAlignment = layout.alignment;
    // The intact image must be readable first; otherwise "nothing" below could come from the
    // layout and not from the fault.
    ASSERT_EQ(describe(read(test::buildElf(options))), "1.2.3.4");
    fault.spoil(options);
    EXPECT_EQ(describe(read(test::buildElf(options))), "nothing");
}

// Each entry spoils one option. The offset near the top makes 64-bit sums wrap: ~0 - 8 plus a
// 64-byte header comes to 55. A descriptor size of 0xFFFFFFF0 does the same in 32 bits: 52 plus it
// gives 36. A note section of 40 bytes ends right after the build-id note, which takes 36 bytes,
// or 40 with 8-byte alignment. The size 200 exceeds the whole section of about 100 bytes.
const FaultCase Faults[] = {
    {"NoPackageNote", [](ElfOptions& o) { o.packageJson.reset(); }},
    {"OtherOwner", [](ElfOptions& o) { o.noteOwner = QByteArrayLiteral("GNU"); }},
    {"LongerOwner", [](ElfOptions& o) { o.noteOwner = QByteArrayLiteral("FDOX"); }},
    {"OtherType", [](ElfOptions& o) { o.noteType = 0xcafe1a7f; }},
    {"SectionHeadersOutside", [](ElfOptions& o) { o.sectionHeaderOffset = 0x7FFFFFF0; }},
    {"SectionHeadersAtTheTop", [](ElfOptions& o) { o.sectionHeaderOffset = ~quint64(0) - 8; }},
    {"NoSectionHeaders", [](ElfOptions& o) { o.sectionHeaderOffset = 0; }},
    {"NoteSectionTooLong", [](ElfOptions& o) { o.noteSectionSize = 0xFFFFFFFF; }},
    {"NoteSectionCutsTheNote", [](ElfOptions& o) { o.noteSectionSize = 40; }},
    {"DescriptorSizeHuge", [](ElfOptions& o) { o.descriptorSize = 0xFFFFFFF0; }},
    {"DescriptorSizeJustTooLong", [](ElfOptions& o) { o.descriptorSize = 200; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ElfFault, ::testing::Combine(::testing::ValuesIn(Faults), ::testing::ValuesIn(Layouts)),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, Layout>>& param) {
        return std::string(std::get<0>(param.param).name) + "_" + std::get<1>(param.param).name;
    });

TEST(ElfPackageNoteReader, NoteAloneInItsSection)
{
    ElfOptions options;
    // The package note now starts at the section's first byte, so finding it does not depend on
    // skipping another note.
    options.buildIdNoteFirst = false;
    EXPECT_EQ(describe(read(test::buildElf(options))), "1.2.3.4");
}

TEST(ElfPackageNoteReader, ExtendedSectionCount)
{
    ElfOptions options;
    // The header then states 0 sections, and the reader has to take the count from section 0.
    options.extendedSectionCount = true;
    EXPECT_EQ(describe(read(test::buildElf(options))), "1.2.3.4");
}

// Headers over the same note bytes, as a crafted file has thousands: the
// answer is the one of a single header.
TEST(ElfPackageNoteReader, OverlappingNoteSections)
{
    for (const Layout& layout : Layouts) {
        for (const bool withNote : {true, false}) {
            ElfOptions options;
            options.is64 = layout.is64;
            options.bigEndian = layout.bigEndian;
            options.noteAlignment = layout.alignment;
            // Together with the empty entry and the name table this makes 302 sections, which
            // still fits the 16-bit count in the header.
            options.noteSectionHeaders = 300;
            if (!withNote) {
                options.packageJson.reset();
            }
            EXPECT_EQ(describe(read(test::buildElf(options))), withNote ? "1.2.3.4" : "nothing")
                << layout.name << (withNote ? " with" : " without") << " the note";
        }
    }
}

TEST(ElfPackageNoteReader, NotAnElfImage)
{
    EXPECT_FALSE(read(QByteArray()));
    EXPECT_FALSE(read(QByteArrayLiteral("\177EL")));
    EXPECT_FALSE(read(QByteArrayLiteral("\177ELF")));
    QByteArray badClass = test::buildElf({});
    // Byte 4 holds the word size and byte 5 the byte order. The builder writes 1 or 2 into each,
    // so 3 and 0 are values it never produces.
    badClass[4] = 3;
    EXPECT_FALSE(read(badClass));
    QByteArray badData = test::buildElf({});
    badData[5] = 0;
    EXPECT_FALSE(read(badData));
}

TEST(ElfPackageNoteReader, EveryTruncationIsSafe)
{
    for (const Layout& layout : Layouts) {
        ElfOptions options;
        options.is64 = layout.is64;
        options.bigEndian = layout.bigEndian;
        const QByteArray image = test::buildElf(options);
        // Starts with the empty image and stops one byte short of the full one, which is read
        // after the loop as the control.
        for (qsizetype size = 0; size < image.size(); ++size) {
            // The section headers are at the end, so every cut loses the way to the note.
            ASSERT_FALSE(read(image.left(size))) << layout.name << " cut at " << size;
        }
        ASSERT_EQ(describe(read(image)), "1.2.3.4") << layout.name;
    }
}

struct TextCase {
    const char* text;
    const char* expected;
};

class PackageVersionText : public ::testing::TestWithParam<TextCase> { };

TEST_P(PackageVersionText, Parses)
{
    EXPECT_EQ(describe(parsePackageVersion(QString::fromUtf8(GetParam().text))), GetParam().expected)
        << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Cases, PackageVersionText,
    ::testing::Values(TextCase {"1.2.3.4", "1.2.3.4"}, TextCase {"0", "0.0.0.0"}, TextCase {"1.", "1.0.0.0"},
        TextCase {"1.x", "1.0.0.0"}, TextCase {"1.2~rc1", "1.2.0.0"}, TextCase {"2:1.0", "2.0.0.0"},
        TextCase {"01.002.3.4", "1.2.3.4"}, TextCase {"1..2", "1.0.0.0"}, TextCase {"1.2.3.4.5.6", "1.2.3.4"},
        TextCase {"65536", "nothing"}, TextCase {"99999999999", "nothing"}, TextCase {"", "nothing"},
        TextCase {" 1.2", "nothing"}, TextCase {"-1.2", "nothing"}, TextCase {".1", "nothing"}));

} // namespace
} // namespace vz
