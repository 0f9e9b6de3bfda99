/*
 * Checks how the bytes of a log become text: a byte order mark selects the Unicode encoding, and
 * without one the bytes are read as windows-1250. One Serbian sentence is encoded in five ways and
 * must decode to the same text each time. Reading from a file gives either the text or an error
 * message.
 */
#include "logging/viewers/LogText.h"

#include "common/TestHelpers.h"
#include "support/Win1250.h"

#include <QDir>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

const QString Serbian = QStringLiteral("Šta je ažurirano: čćđž ŠČĆĐŽ");

// Covers undefined bytes too: each must give one character that converts back to the same byte, so
// nothing of a log is lost by reading it as ANSI.
TEST(LogText, EveryAnsiByteReadsBackAsItself)
{
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, static_cast<char>(byte));
        const QString text = fromAnsi(one);
        ASSERT_EQ(text.size(), 1) << byte;
        EXPECT_EQ(toAnsi(text), one) << "byte " << byte;
    }
}

TEST(LogText, SerbianLettersOfTheCodePage)
{
    EXPECT_EQ(fromAnsi(QByteArray("\x8A\x9A\xC8\xE8\xC6\xE6\xD0\xF0\x8E\x9E")), QStringLiteral("ŠšČčĆćĐđŽž"));
    EXPECT_EQ(fromAnsi(QByteArray("Gre\x9Aka")), QStringLiteral("Greška"));
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
};

class LogTextEncodings : public ::testing::TestWithParam<EncodingCase> { };

// An encoder writes its mark only at the start of its output, so each call makes a new one.
QByteArray encoded(QStringConverter::Encoding encoding, const QString& text)
{
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder.encode(text);
}

TEST_P(LogTextEncodings, DecodesByMarkElseAnsi)
{
    EXPECT_EQ(decodeLogText(GetParam().bytes), Serbian);
}

// The UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 one, FF FE, so the longer has
// to be recognised first. The names become part of the test names and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Marks, LogTextEncodings,
    ::testing::Values(EncodingCase {"Ansi", toAnsi(Serbian)},
        EncodingCase {"Utf8Bom", encoded(QStringConverter::Utf8, Serbian)},
        EncodingCase {"Utf16LeBom", encoded(QStringConverter::Utf16LE, Serbian)},
        EncodingCase {"Utf16BeBom", encoded(QStringConverter::Utf16BE, Serbian)},
        EncodingCase {"Utf32LeBom", encoded(QStringConverter::Utf32LE, Serbian)}),
    [](const ::testing::TestParamInfo<EncodingCase>& tested) { return std::string(tested.param.name); });

// C5 A1 is the UTF-8 form of š, yet here it has to come out as two characters, one per byte.
TEST(LogText, Utf8WithoutMarkIsReadAsAnsi)
{
    // No mark: the code page decides, as the external programs' logs are ANSI.
    EXPECT_EQ(decodeLogText(QByteArray("\xC5\xA1")), QStringLiteral("Ĺˇ"));
}

TEST(LogText, ReadsAFileAndReportsWhatCannotBeRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("log.txt"));
    test::writeFile(path, toAnsi(Serbian));
    const LogTextResult read = readLogText(path);
    ASSERT_TRUE(read.text);
    EXPECT_EQ(*read.text, Serbian);

    // Two kinds of failure: a path that doesn't exist, and a folder, which exists but can't be
    // read as a file.
    for (const QString& unreadable : {dir.filePath(QStringLiteral("missing.txt")), dir.path()}) {
        const LogTextResult result = readLogText(unreadable);
        EXPECT_FALSE(result.text) << unreadable.toStdString();
        EXPECT_FALSE(result.error.isEmpty());
    }
}

} // namespace
} // namespace vz
