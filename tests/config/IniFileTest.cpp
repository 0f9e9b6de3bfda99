/*
 * Pins down how TIniFile parses text, bytes and files, by feeding it small hand-made inputs and
 * reading the values back. Section and key names are looked up in a different letter case than
 * they were written, so each lookup also tests case folding, including for letters outside ASCII.
 * Where a key repeats, the expected value is that of its first line. The inputs mix LF, CRLF and
 * lone CR line ends on purpose.
 */
#include "config/IniFile.h"

#include "common/TestHelpers.h"

#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(IniFile, ReadsWithProfileSemantics)
{
    // One text holds many irregular lines: a line before any section, a line without "=", blanks
    // around a value, quotes of both kinds, a repeated key and a section that comes back later in
    // lower case.
    const TIniFile ini = TIniFile::fromText(QStringLiteral("junk before any section\n"
                                                           "[14]\r\n"
                                                           "  Ver = 1.2.3.4  \r\n"
                                                           "URL=\"http://h/a b.exe\"\r\n"
                                                           "noequals\n"
                                                           "[Dokumenti]\n"
                                                           "datver='1.2.2024'\n"
                                                           "EMPTY=\n"
                                                           "; comment=1\n"
                                                           "[51]\n"
                                                           "ver=2.0.0.0\n"
                                                           "ver=3.0.0.0\n"
                                                           "[dokumenti]\n"
                                                           "Extra=x\n"));
    // The later [dokumenti] adds no fourth entry: its keys join [Dokumenti], which keeps its first
    // spelling and its place in the order.
    EXPECT_EQ(ini.sections(), (QStringList {QStringLiteral("14"), QStringLiteral("Dokumenti"), QStringLiteral("51")}));
    EXPECT_EQ(ini.readString(QStringLiteral("14"), QStringLiteral("VER")), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(ini.readString(QStringLiteral("14"), QStringLiteral("url")), QStringLiteral("http://h/a b.exe"));
    EXPECT_EQ(ini.readString(QStringLiteral("DOKUMENTI"), QStringLiteral("DatVer")), QStringLiteral("1.2.2024"));
    EXPECT_TRUE(ini.hasKey(QStringLiteral("dokumenti"), QStringLiteral("empty")));
    // A key that is present but empty gives an empty string, not the default "d"; the default is
    // for a missing key or section.
    EXPECT_EQ(ini.readString(QStringLiteral("dokumenti"), QStringLiteral("empty"), QStringLiteral("d")), QString());
    // A line starting with ";" is a comment even when it contains "=".
    EXPECT_FALSE(ini.hasKey(QStringLiteral("dokumenti"), QStringLiteral("; comment")));
    EXPECT_EQ(ini.readString(QStringLiteral("dokumenti"), QStringLiteral("extra")), QStringLiteral("x"));
    EXPECT_EQ(ini.readString(QStringLiteral("51"), QStringLiteral("Ver")), QStringLiteral("2.0.0.0"));
    EXPECT_EQ(ini.readString(QStringLiteral("14"), QStringLiteral("missing")), QString());
    EXPECT_EQ(ini.readString(QStringLiteral("nosection"), QStringLiteral("Ver"), QStringLiteral("dflt")),
        QStringLiteral("dflt"));
}

// Every key once in [Modul], then again in other letter case and with
// another value in a second [MODUL], whose lines end in CR alone: the first
// line of each key wins, also among many keys.
TEST(IniFile, FirstLineOfAKeyWinsAcrossLetterCaseAndRepeatedSection)
{
    // With this many keys, a lookup that is right for small sections but loses the first line in a
    // large one would show up.
    constexpr int Keys = 1000;
    QString text = QStringLiteral("[Modul]\r\n");
    for (int i = 0; i < Keys; ++i) {
        text += QStringLiteral("Ključ%1=prvi %1\r\n").arg(i);
    }
    text += QStringLiteral("[MODUL]\r");
    for (int i = 0; i < Keys; ++i) {
        text += QStringLiteral("KLJUČ%1 = drugi\r").arg(i);
    }
    // Š and š must fold like ASCII letters, so all three lines name one key and "prva" wins. The
    // last line has no line end and must still be read.
    text += QStringLiteral("Šifra=\"prva\"\nšIFRA=druga\n[modul]\nŠIFRA=treća\nNovi=x");

    const TIniFile ini = TIniFile::fromText(text);

    EXPECT_EQ(ini.sections(), QStringList {QStringLiteral("Modul")});
    for (int i = 0; i < Keys; ++i) {
        // ASSERT stops at the first wrong key instead of reporting up to 1000 failures.
        ASSERT_EQ(ini.readString(QStringLiteral("mODUL"), QStringLiteral("kljuČ%1").arg(i)),
            QStringLiteral("prvi %1").arg(i));
    }
    EXPECT_EQ(ini.readString(QStringLiteral("modul"), QStringLiteral("šifra")), QStringLiteral("prva"));
    EXPECT_EQ(ini.readString(QStringLiteral("Modul"), QStringLiteral("NOVI")), QStringLiteral("x"));
    // The keys run from 0 to 999, so number 1000 is absent.
    EXPECT_FALSE(ini.hasKey(QStringLiteral("Modul"), QStringLiteral("Ključ%1").arg(Keys)));
}

TEST(IniFile, ValuesAreCutAt2047Characters)
{
    const QString longValue(5000, QLatin1Char('a'));
    // The 5000 characters exceed the limit; the value is shortened to it, not refused.
    const TIniFile ini = TIniFile::fromText(QStringLiteral("[1]\nURL=") + longValue);
    EXPECT_EQ(ini.readString(QStringLiteral("1"), QStringLiteral("URL")).size(), TIniFile::MaxValueLength);
}

TEST(IniFile, DecodesByByteOrderMarkElseWindows1250)
{
    const QString text = QStringLiteral("[Š]\nNaziv=Ažuriranje đak\n");
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf16be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::WriteBom);
    QStringEncoder ansi("windows-1250");
    // Each encoder is used once, because it writes the byte order mark at the start of its output
    // and not again on later calls. The windows-1250 bytes carry no mark and so take the fallback
    // path.
    for (const QByteArray& bytes : {QByteArray(utf16.encode(text)), QByteArray(utf16be.encode(text)),
             QByteArray(utf8.encode(text)), QByteArray(ansi.encode(text))}) {
        const TIniFile ini = TIniFile::fromBytes(bytes);
        EXPECT_EQ(ini.sections(), QStringList {QStringLiteral("Š")});
        EXPECT_EQ(ini.readString(QStringLiteral("š"), QStringLiteral("naziv")), QStringLiteral("Ažuriranje đak"));
    }
    // The ANSI bytes themselves: š is 0x9A in Windows-1250.
    EXPECT_EQ(TIniFile::fromBytes(QByteArray("[a]\nk=\x9a\n")).readString(QStringLiteral("a"), QStringLiteral("k")),
        QStringLiteral("š"));
}

TEST(IniFile, MissingFileRaises)
{
    QTemporaryDir dir;
    // A missing file is an exception and not an empty result, so a caller can tell it from a file
    // without sections.
    EXPECT_THROW(TIniFile::fromFile(dir.filePath(QStringLiteral("none.ini"))), std::runtime_error);
}

} // namespace
} // namespace vz
