/*
 * Feeds readPeFileVersion with PE images built in memory and checks that it gives the file version
 * or nothing. The images are valid, spoiled by one option, cut at every length or overwritten at
 * random. The read helper first copies an image into a buffer of exactly its size, so an access
 * beyond the end is caught under AddressSanitizer. describe turns a result into text, which lets a
 * version and "nothing" be compared and printed the same way.
 */
#include "platform/fileinfo/PeVersionReader.h"
#include "pebuilder/PeBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace vz {
namespace {

using pe::PeOptions;
using pe::VersionParts;

// Packs four parts into two words: {1, 2, 3, 4} becomes 0x00010002 and 0x00030004. The cast comes
// before the shift because 40000 shifted by 16 does not fit a signed int.
FileVersionWords words(VersionParts v)
{
    return {quint32(v[0]) << 16 | v[1], quint32(v[2]) << 16 | v[3]};
}

// A heap copy of exactly the image's size, so that AddressSanitizer sees any read past its end.
class ExactBuffer {
public:
    explicit ExactBuffer(QByteArrayView bytes)
        : m_size(bytes.size())
        , m_data(new char[std::size_t(m_size)])
    {
        std::copy(bytes.begin(), bytes.end(), m_data.get());
    }
    // The view points into this buffer and must not outlive it.
    QByteArrayView view() const { return {m_data.get(), m_size}; }

private:
    // Declared before m_data because members are initialised in this order and the allocation uses
    // the size.
    qsizetype m_size;
    std::unique_ptr<char[]> m_data;
};

std::optional<FileVersionWords> read(const QByteArray& image)
{
    // The temporary buffer lives until the end of this full expression, so the view stays valid
    // throughout the call.
    return readPeFileVersion(ExactBuffer(image).view());
}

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

struct ValidCase {
    const char* name;
    bool pe32Plus;
    VersionParts fileVersion;
    VersionParts productVersion;
    bool otherResources;
};

class PeReadsFileVersion : public ::testing::TestWithParam<ValidCase> { };

TEST_P(PeReadsFileVersion, NotTheProductVersion)
{
    const ValidCase& c = GetParam();
    PeOptions options;
    options.pe32Plus = c.pe32Plus;
    options.fileVersion = c.fileVersion;
    // Each case gives a product version that differs from the file version, so reading the wrong
    // pair of words fails.
    options.productVersion = c.productVersion;
    options.withOtherResources = c.otherResources;
    EXPECT_EQ(describe(read(pe::buildPe(options))), describe(words(c.fileVersion)));
}

INSTANTIATE_TEST_SUITE_P(Cases, PeReadsFileVersion,
    ::testing::Values(ValidCase {"Pe32", false, {1, 2, 3, 4}, {9, 8, 7, 6}, false},
        ValidCase {"Pe32Plus", true, {1, 2, 3, 4}, {9, 8, 7, 6}, false},
        ValidCase {"Pe32Large", false, {65535, 32768, 1, 65534}, {1, 0, 0, 0}, false},
        ValidCase {"Pe32PlusLarge", true, {40000, 0, 65535, 7}, {2, 0, 0, 0}, false},
        ValidCase {"Pe32Zero", false, {0, 0, 0, 0}, {1, 1, 1, 1}, false},
        // A named type and RT_ICON before RT_VERSION; the first name and language win.
        ValidCase {"Pe32OtherResources", false, {7, 0, 2, 11}, {9, 8, 7, 6}, true},
        ValidCase {"Pe32PlusOtherResources", true, {3, 1, 4, 1}, {2, 7, 1, 8}, true}),
    [](const ::testing::TestParamInfo<ValidCase>& param) { return std::string(param.param.name); });

TEST(PeVersionReader, FirstNameAndFirstLanguageWin)
{
    PeOptions options;
    options.withOtherResources = true;
    // Three different versions are placed in one image, so the result tells which entry was taken.
    options.fileVersion = {1, 0, 0, 1};
    options.secondLanguageVersion = {2, 0, 0, 2};
    options.secondNameVersion = {3, 0, 0, 3};
    EXPECT_EQ(describe(read(pe::buildPe(options))), "1.0.0.1");
}

struct FaultCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*spoil)(PeOptions&);
};

class PeFault : public ::testing::TestWithParam<std::tuple<FaultCase, bool>> { };

// Each fault alone turns a readable image into one without a version.
TEST_P(PeFault, GivesNothing)
{
    const auto& [fault, pe32Plus] = GetParam();
    PeOptions options;
    options.pe32Plus = pe32Plus;
    options.withOtherResources = true;
    // Confirms that the image is readable before the fault goes in. Otherwise "nothing" could come
    // from the common options and not from the fault.
    ASSERT_EQ(describe(read(pe::buildPe(options))), "1.2.3.4");
    fault.spoil(options);
    EXPECT_EQ(describe(read(pe::buildPe(options))), "nothing");
}

// Several values sit just past a limit. A fixed part of 48 bytes is 4 short of the full 52. Two
// directory entries cover indexes 0 and 1, while resources are at index 2. 0xFFFFFFF8 plus 8 wraps
// to 0 in 32 bits, and 0xFFFFFFFF does so after a single byte, so a range check that adds in 32
// bits would accept them.
const FaultCase Faults[] = {
    {"NoVersionResource", [](PeOptions& o) { o.withVersionResource = false; }},
    {"WrongFixedInfoSignature", [](PeOptions& o) { o.fixedInfoSignature = 0xFEEF04BC; }},
    {"WrongKey", [](PeOptions& o) { o.versionKey = QStringLiteral("VS_VERSION_INFX"); }},
    {"ShortKey", [](PeOptions& o) { o.versionKey = QStringLiteral("VS_VERSION"); }},
    {"NoFixedPart", [](PeOptions& o) { o.fixedInfoLength = 0; }},
    {"FixedPartTooShort", [](PeOptions& o) { o.fixedInfoLength = 48; }},
    {"ResourceRvaOutside", [](PeOptions& o) { o.resourceRva = 0x90000; }},
    {"ResourceRvaInTextPadding", [](PeOptions& o) { o.resourceRva = 0x1100; }},
    {"ResourceRvaNearTop", [](PeOptions& o) { o.resourceRva = 0xFFFFFFF8; }},
    {"ResourceRvaZero", [](PeOptions& o) { o.resourceRva = 0; }},
    {"VersionTypeLoopsToRoot", [](PeOptions& o) { o.versionTypeLoopsToRoot = true; }},
    {"LanguageLoopsBack", [](PeOptions& o) { o.languageLoopsToNameDirectory = true; }},
    {"HugeDataSize", [](PeOptions& o) { o.resourceDataSize = 0xFFFFFFF0; }},
    {"DataSizeCutsTheFixedPart", [](PeOptions& o) { o.resourceDataSize = 60; }},
    {"DataRvaOutside", [](PeOptions& o) { o.resourceDataRva = 0x7FFFFFF0; }},
    {"DataRvaWraps", [](PeOptions& o) { o.resourceDataRva = 0xFFFFFFFF; }},
    {"NoResourceDirectoryEntry", [](PeOptions& o) { o.numberOfRvaAndSizes = 2; }},
    {"RomImage", [](PeOptions& o) { o.optionalHeaderMagic = 0x107; }},
    {"PeHeaderOutside", [](PeOptions& o) { o.peHeaderOffset = 0x7FFFFFFF; }},
    {"PeHeaderOnDosStub", [](PeOptions& o) { o.peHeaderOffset = 0x40; }},
};

// Combine pairs every fault with both image formats. The suffix keeps the two test names of a
// fault apart, as names within a suite must be unique.
INSTANTIATE_TEST_SUITE_P(Cases, PeFault, ::testing::Combine(::testing::ValuesIn(Faults), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<FaultCase, bool>>& param) {
        return std::string(std::get<0>(param.param).name) + (std::get<1>(param.param) ? "_Pe32Plus" : "_Pe32");
    });

TEST(PeVersionReader, NotAPeImage)
{
    EXPECT_FALSE(read(QByteArray()));
    EXPECT_FALSE(read(QByteArrayLiteral("M")));
    EXPECT_FALSE(read(QByteArrayLiteral("MZ")));
    EXPECT_FALSE(read(QByteArray(4096, 'A')));
    // Both offsets below take the PE signature to start at 0x80: this cut ends right before it,
    // and the change at 0x81 hits its second letter.
    QByteArray dosOnly = pe::buildPe({}).left(0x80);
    EXPECT_FALSE(read(dosOnly));
    QByteArray notPe = pe::buildPe({});
    notPe[0x81] = 'X';
    EXPECT_FALSE(read(notPe));
}

// Cut anywhere, the image gives nothing until the version block is complete, then the version.
TEST(PeVersionReader, EveryTruncationIsSafe)
{
    for (bool pe32Plus : {false, true}) {
        PeOptions options;
        options.pe32Plus = pe32Plus;
        const QByteArray image = pe::buildPe(options);
        const QByteArray signature("\xbd\x04\xef\xfe", 4);
        const qsizetype fixedInfo = image.indexOf(signature);
        // indexOf returns -1 when the signature is absent, which would make the block end below
        // meaningless.
        ASSERT_GT(fixedInfo, 0);
        // The block ends 52 + 68 = 120 bytes after the start of the signature. A cut at +119 must
        // give nothing although the version words themselves lie within the first 16 bytes; a cut
        // at +120 must give the version.
        const qsizetype blockEnd = fixedInfo + 52 + 68; // the fixed part, then VarFileInfo
        for (qsizetype size = 0; size < image.size(); ++size) {
            const std::optional<FileVersionWords> result = read(image.left(size));
            if (size < blockEnd) {
                ASSERT_FALSE(result) << "cut at " << size;
            } else {
                ASSERT_EQ(describe(result), "1.2.3.4") << "cut at " << size;
            }
        }
    }
}

// Whatever garbage the headers hold, a version that comes out was read right
// behind a fixed-info signature in the image, and nothing is read outside it.
TEST(PeVersionReader, CorruptedImagesReadOnlyInside)
{
    // The fixed seed repeats the same sequence in each run, so a failure can be reproduced with
    // the same standard library.
    std::mt19937 random(1899);
    // Guards against an empty success: if no spoiled image were readable, the check inside the
    // loop would never run. Of 6000 images, more than 1000 must still give a version.
    int versionsFound = 0;
    for (bool pe32Plus : {false, true}) {
        PeOptions options;
        options.pe32Plus = pe32Plus;
        options.withOtherResources = true;
        const QByteArray image = pe::buildPe(options);
        // The headers and the resource section; .text and the padding do not matter.
        std::uniform_int_distribution<qsizetype> position(0, image.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        for (int i = 0; i < 3000; ++i) {
            QByteArray spoiled = image;
            // Cycles through 1, 2, 3 and 4 changed bytes. Even rounds, which change 1 or 3 bytes,
            // stay within the headers; odd rounds change 2 or 4 bytes anywhere in the image.
            const int changes = 1 + i % 4;
            for (int c = 0; c < changes; ++c) {
                qsizetype at = position(random);
                if (i % 2 == 0) {
                    at = at % 0x200; // the headers
                }
                // The random byte may equal the old one, so a round can leave the image as it was.
                spoiled[at] = char(byte(random));
            }
            const std::optional<FileVersionWords> result = read(spoiled);
            if (result) {
                ++versionsFound;
                const QByteArray signature("\xbd\x04\xef\xfe", 4);
                // Reads four bytes with the lowest first. The cast to quint8 comes first because a
                // signed char of 0x80 or more would otherwise spread its sign over the upper bits.
                // The caller has to make sure that offset + 3 is inside the image.
                const auto word = [&spoiled](qsizetype offset) {
                    return quint32(quint8(spoiled[offset])) | quint32(quint8(spoiled[offset + 1])) << 8
                        | quint32(quint8(spoiled[offset + 2])) << 16 | quint32(quint8(spoiled[offset + 3])) << 24;
                };
                bool found = false;
                // Random bytes may add or destroy signatures, so each occurrence is tried until
                // one matches the result.
                for (qsizetype at = spoiled.indexOf(signature); at >= 0 && !found;
                     at = spoiled.indexOf(signature, at + 1)) {
                    // The second word ends at at + 15, so the size is tested before either word is
                    // read.
                    found = at + 16 <= spoiled.size() && word(at + 8) == result->ms && word(at + 12) == result->ls;
                }
                ASSERT_TRUE(found) << describe(result);
            }
        }
    }
    // Most single changes leave the version readable.
    EXPECT_GT(versionsFound, 1000);
}

} // namespace
} // namespace vz
