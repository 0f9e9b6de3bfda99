/*
 * Pins down how a dotted version text becomes two 32-bit words, how the words become text again,
 * and how two versions compare. StrToSimpleVersion either returns a TSimpleVersion or throws a
 * ConvertError, and the tables cover both outcomes. The round-trip and ordering tests build on
 * parsing and printing, so a fault there can show up in them too. The last test stands apart and
 * checks how GoogleTest prints a QString.
 */
#include "support/SimpleVersion.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

// Packs two parts into each word, the first in the upper half: version(1, 2, 3, 4) is {0x00010002,
// 0x00030004}. Parts must not exceed 65535, or the second and fourth would spill into the part
// above them.
TSimpleVersion version(quint32 a, quint32 b, quint32 c, quint32 d)
{
    return {a << 16 | b, c << 16 | d};
}

struct ParseCase {
    const char* text;
    TSimpleVersion expected;
};

class StrToSimpleVersionReads : public ::testing::TestWithParam<ParseCase> { };

TEST_P(StrToSimpleVersionReads, Text)
{
    const ParseCase& c = GetParam();
    const TSimpleVersion read = StrToSimpleVersion(QString::fromUtf8(c.text));
    // The words are compared one by one, so a failure shows which half of the version is wrong.
    EXPECT_EQ(read.dwProductVersionMS, c.expected.dwProductVersionMS) << c.text;
    EXPECT_EQ(read.dwProductVersionLS, c.expected.dwProductVersionLS) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, StrToSimpleVersionReads,
    ::testing::Values(ParseCase {"1.1.0.30", version(1, 1, 0, 30)}, ParseCase {"", version(0, 0, 0, 0)},
        ParseCase {"   ", version(0, 0, 0, 0)}, ParseCase {"\t \t", version(0, 0, 0, 0)},
        ParseCase {"1.2.3.4.5", version(1, 2, 3, 4)},
        ParseCase {"1.2.3.4.x", version(1, 2, 3, 4)}, // pieces after the fourth are not read
        ParseCase {"1.2.3.4.", version(1, 2, 3, 4)}, ParseCase {"1.70000.0.0", version(1, 4464, 0, 0)}, // low 16 bits
        ParseCase {"-1.0.0.0", version(65535, 0, 0, 0)}, ParseCase {"0.0.0.-2", version(0, 0, 0, 65534)},
        ParseCase {"65536.65537.131071.0", version(0, 1, 65535, 0)},
        ParseCase {"2147483647.0.0.0", version(65535, 0, 0, 0)}, ParseCase {"-2147483648.0.0.0", version(0, 0, 0, 0)},
        ParseCase {"01.2.3.4", version(1, 2, 3, 4)}, ParseCase {"+7.0.0.1", version(7, 0, 0, 1)},
        ParseCase {"-0.0.0.0", version(0, 0, 0, 0)},
        ParseCase {" 1 . 2 .3. 4 ", version(1, 2, 3, 4)}, // blanks between pieces do not count
        ParseCase {"\t1.2.3.4\r\n", version(1, 2, 3, 4)},
        ParseCase {"65535.65535.65535.65535", version(65535, 65535, 65535, 65535)},
        ParseCase {"0.0.3.1", version(0, 0, 3, 1)}));

class StrToSimpleVersionRejects : public ::testing::TestWithParam<const char*> { };

TEST_P(StrToSimpleVersionRejects, Text)
{
    const QString text = QString::fromUtf8(GetParam());
    try {
        StrToSimpleVersion(text);
        // FAIL records the failure and returns from the test; it is not an exception the handler
        // below would take for the expected one.
        FAIL() << "no error for '" << GetParam() << "'";
    } catch (const ConvertError& error) {
        // The message must quote the input exactly as given, with its blanks.
        EXPECT_TRUE(error.message().contains(QLatin1Char('\'') + text + QLatin1Char('\'')))
            << error.message().toStdString();
        // what() has to carry UTF-8, since the messages and some of the inputs go beyond ASCII.
        EXPECT_EQ(QString::fromUtf8(error.what()), error.message());
    }
}

// Blanks are dropped only at the ends of a piece, so "2 3" is no number. A piece takes at most one
// sign, and a blank piece is an error even though a wholly blank text is not.
INSTANTIATE_TEST_SUITE_P(Cases, StrToSimpleVersionRejects,
    ::testing::Values("1.2.3", // three parts
        "1.2", // two
        "7", // one
        "1.2.3.x", // a piece that is no number
        "1..3.4", // an empty piece
        "1.2.3. ", // a blank piece
        "1.2.3.4a", "a.2.3.4", "1.2 3.4.5", "1,2,3,4", "1.2.3.0x10",
        "$FF.0.0.0", // the hexadecimal form is not taken
        "+.1.2.3", "-.1.2.3", "--1.2.3.4", "1.+-2.3.4",
        "2147483648.0.0.0", // above the 32-bit range
        "-2147483649.0.0.0", // below it
        "99999999999999999999.0.0.0",
        "1.2.3.\xd9\xa4", // ARABIC-INDIC DIGIT FOUR is no decimal digit here
        "1.2.3.\xef\xbc\x94" // FULLWIDTH DIGIT FOUR neither
        ));

// Two different problems give two messages: a wrong count of parts, and a piece that is not an
// integer. The second quotes the whole text untouched but the piece without its blanks, so " x "
// appears as 'x'.
TEST(StrToSimpleVersion, MessagesNameTheProblem)
{
    try {
        StrToSimpleVersion(QStringLiteral("1.2"));
        FAIL();
    } catch (const ConvertError& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("'1.2' nije ispravna oznaka verzije: potrebna su četiri broja razdvojena tačkom."));
    }
    try {
        StrToSimpleVersion(QStringLiteral("1.2. x .4"));
        FAIL();
    } catch (const ConvertError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("'1.2. x .4' nije ispravna oznaka verzije: 'x' nije ceo broj."));
    }
}

// Code that catches only the standard exception types must still receive a ConvertError.
TEST(StrToSimpleVersion, ErrorIsARuntimeError)
{
    EXPECT_THROW(StrToSimpleVersion(QStringLiteral("1.2.3")), std::runtime_error);
}

struct TextCase {
    TSimpleVersion version;
    const char* text;
};

class SimpleVersionToStrWrites : public ::testing::TestWithParam<TextCase> { };

TEST_P(SimpleVersionToStrWrites, Text)
{
    EXPECT_EQ(SimpleVersionToStr(GetParam().version), QString::fromUtf8(GetParam().text));
}

// The rows with hexadecimal words bypass version(), so the printing is also checked without that
// helper. 0x80000000 must print as 32768, which needs the halves taken as unsigned.
INSTANTIATE_TEST_SUITE_P(Cases, SimpleVersionToStrWrites,
    ::testing::Values(TextCase {version(0, 0, 0, 0), "0.0.0.0"}, TextCase {version(1, 1, 0, 30), "1.1.0.30"},
        TextCase {{0x00010002, 0x00030004}, "1.2.3.4"}, TextCase {{0xFFFFFFFF, 0xFFFFFFFF}, "65535.65535.65535.65535"},
        TextCase {{0x80000000, 0x00008000}, "32768.0.0.32768"},
        TextCase {{0x0000FFFF, 0xFFFF0000}, "0.65535.65535.0"}));

TEST(SimpleVersion, TextWithLeadingZerosComesBackWithout)
{
    EXPECT_EQ(SimpleVersionToStr(StrToSimpleVersion(QStringLiteral("01.2.3.4"))), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(SimpleVersionToStr(StrToSimpleVersion(QStringLiteral("0001.0002.0003.0004"))), QStringLiteral("1.2.3.4"));
}

TEST(SimpleVersion, EveryPartSurvivesTextAndBack)
{
    for (quint32 part : {0u, 1u, 9u, 10u, 255u, 256u, 4464u, 32767u, 32768u, 65534u, 65535u}) {
        for (int position = 0; position < 4; ++position) {
            // The fillers differ from one another, so parts that change places on the way are
            // noticed.
            quint32 parts[4] = {3, 0, 7, 1};
            parts[position] = part;
            const TSimpleVersion v = version(parts[0], parts[1], parts[2], parts[3]);
            EXPECT_EQ(StrToSimpleVersion(SimpleVersionToStr(v)), v) << SimpleVersionToStr(v).toStdString();
        }
    }
}

struct SetCase {
    TSimpleVersion version;
    bool set;
};

class IsVersionSetTells : public ::testing::TestWithParam<SetCase> { };

TEST_P(IsVersionSetTells, Version)
{
    EXPECT_EQ(IsVersionSet(GetParam().version), GetParam().set) << SimpleVersionToStr(GetParam().version).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, IsVersionSetTells,
    ::testing::Values(SetCase {version(0, 0, 0, 0), false}, SetCase {version(0, 0, 3, 1), false},
        SetCase {version(0, 0, 65535, 65535), false}, SetCase {version(0, 1, 0, 0), true},
        SetCase {version(1, 0, 0, 0), true}, SetCase {version(65535, 0, 0, 0), true}));

// older tells whether a comes strictly before b; equal versions give false.
struct OrderCase {
    const char* a;
    const char* b;
    bool older;
};

class IsOlderVersionTells : public ::testing::TestWithParam<OrderCase> { };

TEST_P(IsOlderVersionTells, Pair)
{
    const OrderCase& c = GetParam();
    const TSimpleVersion a = StrToSimpleVersion(QString::fromUtf8(c.a));
    const TSimpleVersion b = StrToSimpleVersion(QString::fromUtf8(c.b));
    EXPECT_EQ(IsOlderVersion(a, b), c.older) << c.a << " < " << c.b;
    if (c.older) {
        EXPECT_FALSE(IsOlderVersion(b, a)) << c.b << " < " << c.a;
    }
}

// Earlier parts outweigh later ones: 1.65535.0.0 has the upper word 0x0001FFFF, still below the
// 0x00020000 of 2.0.0.0. In the last row the fifth piece is not read, which makes the two versions
// equal.
INSTANTIATE_TEST_SUITE_P(Cases, IsOlderVersionTells,
    ::testing::Values(OrderCase {"1.2.0.9", "1.2.1.0", true}, OrderCase {"1.2.3.4", "1.2.3.4", false},
        OrderCase {"0.0.0.0", "0.0.0.0", false}, OrderCase {"1.2.3.4", "1.2.3.5", true},
        OrderCase {"1.2.3.5", "1.2.3.4", false}, OrderCase {"1.9.9.9", "2.0.0.0", true},
        OrderCase {"1.65535.0.0", "2.0.0.0", true}, OrderCase {"2.0.0.0", "1.65535.65535.65535", false},
        OrderCase {"1.1.65535.65535", "1.2.0.0", true},
        // words compare unsigned: a major part with the top bit set is large
        OrderCase {"1.0.0.0", "32768.0.0.0", true}, OrderCase {"1.2.3.4", "1.2.32768.0", true},
        OrderCase {"0.0.0.0", "0.0.0.1", true}, OrderCase {"1.2.3.4", "1.2.3.4.9", false}));

// Varies the outermost parts, the top half of the first word and the bottom half of the second,
// over all 1296 combinations. The expected answer comes from the separate parts, not the packed
// words, so a signed comparison would fail at 32768.
TEST(IsOlderVersion, AgreesWithComparingThePartsInOrder)
{
    const quint32 values[] = {0, 1, 2, 32767, 32768, 65535};
    for (quint32 a0 : values) {
        for (quint32 a3 : values) {
            for (quint32 b0 : values) {
                for (quint32 b3 : values) {
                    const TSimpleVersion a = version(a0, 5, 5, a3);
                    const TSimpleVersion b = version(b0, 5, 5, b3);
                    const bool expected = a0 < b0 || (a0 == b0 && a3 < b3);
                    ASSERT_EQ(IsOlderVersion(a, b), expected)
                        << SimpleVersionToStr(a).toStdString() << " vs " << SimpleVersionToStr(b).toStdString();
                }
            }
        }
    }
}

} // namespace
} // namespace vz

// This file does not include the QString printer; the test support brings it
// to every test target, so a failed comparison shows the text.
TEST(QStringPrinterInEveryTarget, AQStringIsShownAsItsText)
{
    // The expected text includes the quotes, and the Ž shows that letters beyond ASCII come
    // through as UTF-8.
    EXPECT_EQ(::testing::PrintToString(QStringLiteral("Ažuriranje")), std::string("\"Ažuriranje\""));
}
