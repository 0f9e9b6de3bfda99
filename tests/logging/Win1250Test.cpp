/*
 * Checks the conversion between QString and windows-1250 bytes in two ways: toAnsi against a
 * hand-written table, then toAnsi and fromAnsi against the codec that Qt offers. The table fixes
 * the Serbian letters and the rule that a character outside the code page becomes '?', while the
 * second test goes through the 256 byte values and the characters of the basic plane. Where Qt has
 * no such codec, the second test is skipped and the table still runs.
 */
#include "support/Win1250.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

namespace vz {
namespace {

struct Case {
    const char* name;
    QString text;
    QByteArray bytes;
};

TEST(Win1250, ConvertsSerbianLettersAndMarksTheRest)
{
    // A surrogate pair gives a single '?', and so does a lone half: the four UTF-16 units of "a😀b"
    // become the three bytes "a?b". The nul case states its length, 2, because a byte array made
    // from the bare literal would end at the nul.
    const QList<Case> cases = {
        {"ascii with line end", QStringLiteral("Startup params: -m\r\n"), QByteArray("Startup params: -m\r\n")},
        {"small s caron", QString::fromUtf8("š"), QByteArray("\x9A")},
        {"capital S caron", QString::fromUtf8("Š"), QByteArray("\x8A")},
        {"small d stroke", QString::fromUtf8("đ"), QByteArray("\xF0")},
        {"capital D stroke", QString::fromUtf8("Đ"), QByteArray("\xD0")},
        {"small z caron", QString::fromUtf8("ž"), QByteArray("\x9E")},
        {"capital Z caron", QString::fromUtf8("Ž"), QByteArray("\x8E")},
        {"small c caron", QString::fromUtf8("č"), QByteArray("\xE8")},
        {"capital C caron", QString::fromUtf8("Č"), QByteArray("\xC8")},
        {"small c acute", QString::fromUtf8("ć"), QByteArray("\xE6")},
        {"capital C acute", QString::fromUtf8("Ć"), QByteArray("\xC6")},
        {"word", QString::fromUtf8("Greška"),
            QByteArray("Gre\x9A"
                       "ka")},
        {"euro sign", QString::fromUtf8("€"), QByteArray("\x80")},
        {"no-break space", QString::fromUtf8("\u00A0"), QByteArray("\xA0")},
        {"cyrillic", QString::fromUtf8("Ђак"), QByteArray("???")},
        {"CJK", QString::fromUtf8("日本"), QByteArray("??")},
        {"latin-1 letter outside", QString::fromUtf8("ñ"), QByteArray("?")},
        {"pair is one character", QString::fromUtf8("a😀b"), QByteArray("a?b")},
        {"lone high surrogate", QString(QChar(0xD83D)) + QLatin1Char('x'), QByteArray("?x")},
        {"lone low surrogate", QString(QChar(0xDE00)), QByteArray("?")},
        {"nul kept", QString(QChar(0)) + QLatin1Char('a'), QByteArray("\0a", 2)},
        {"empty", QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        // Compared as spaced hex, so that a failure prints readable byte values instead of raw
        // high bytes.
        EXPECT_EQ(toAnsi(c.text).toHex(' '), c.bytes.toHex(' ')) << c.name;
    }
}

// ICU's table is an independent source for the same code page.
TEST(Win1250, AgreesWithIcuForEveryByteAndEveryBmpCharacter)
{
    QStringDecoder decoder("windows-1250");
    QStringEncoder encoder("windows-1250");
    if (!decoder.isValid() || !encoder.isValid()) {
        GTEST_SKIP() << "Qt has no windows-1250 codec here";
    }
    for (int byte = 0; byte < 256; ++byte) {
        const QByteArray one(1, static_cast<char>(byte));
        const QString decoded = decoder.decode(one);
        // Each byte must decode to exactly one UTF-16 unit, as the front() calls below rely on a
        // text that isn't empty.
        ASSERT_EQ(decoded.size(), 1) << byte;
        EXPECT_EQ(toAnsi(decoded), one) << "byte " << byte;
        // The bytes the code page leaves undefined read as the C1 control of
        // the same value, as Windows reads them, so they write back unchanged.
        const QString ours = fromAnsi(one);
        ASSERT_EQ(ours.size(), 1) << byte;
        EXPECT_EQ(ours.front().unicode(), decoded.front().unicode()) << "byte " << byte;
        EXPECT_EQ(toAnsi(ours), one) << "byte " << byte;
    }
    const QByteArray serbian("Gre\x9Aka u \x8A\x9A\xC8\xE8\xC6\xE6\xD0\xF0\x8E\x9E");
    EXPECT_EQ(fromAnsi(serbian), decoder.decode(serbian));
    int checked = 0;
    // The loop stops before 0xFFFF because a char16_t can't pass that value: with <= it would wrap
    // to 0 and never end.
    for (char16_t unit = 0; unit < 0xFFFF; ++unit) {
        // Half a pair is no character for the codec to encode; the table above covers the lone
        // halves.
        if (QChar::isSurrogate(unit)) {
            continue;
        }
        const QString text(QChar {unit});
        const QByteArray icu = encoder.encode(text);
        // Where we write '?', ICU writes SUB (0x1A) or, for default-ignorable characters, nothing.
        const bool unmappable = icu.isEmpty() || (icu == "\x1A" && unit != 0x1A);
        const QByteArray expected = unmappable ? QByteArray("?") : icu;
        // Stops at the first mismatch, since one wrong rule could otherwise report thousands of
        // characters.
        ASSERT_EQ(toAnsi(text), expected) << "U+" << std::hex << int(unit);
        ++checked;
    }
    // Guards against a loop that skips too much: 65535 units less 2048 surrogates leave 63487 to
    // be checked.
    EXPECT_GT(checked, 60000);
}

} // namespace
} // namespace vz
