#include "run/RunText.h"
#include "common/QStringPrinter.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(RunTextTest, JoinLinesTurnsEveryCrLfIntoOneBlank)
{
    EXPECT_EQ(JoinLines(QStringLiteral("prva\r\ndruga")), QStringLiteral("prva druga"));
    // Pairs are not merged: two in a row leave two blanks, and one at the end leaves a trailing
    // blank.
    EXPECT_EQ(JoinLines(QStringLiteral("a\r\n\r\nb\r\n")), QStringLiteral("a  b "));
    // A lone CR or LF is not a line pair and stays.
    EXPECT_EQ(JoinLines(QStringLiteral("a\nb\rc")), QStringLiteral("a\nb\rc"));
}

TEST(RunTextTest, SysErrorTextGivesTheSystemMessageWithoutLineBreaks)
{
    for (const int code : {ENOENT, EACCES, EEXIST, 99999}) {
        const QString text = SysErrorText(static_cast<unsigned>(code));
        EXPECT_FALSE(text.isEmpty()) << code;
        EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << code;
        EXPECT_FALSE(text.contains(QLatin1Char('\r'))) << code;
    }
    // In Serbian where the user meets it; others with their number.
    EXPECT_EQ(SysErrorText(ENOENT), QStringLiteral("fajl ili folder ne postoji"));
    EXPECT_EQ(SysErrorText(EROFS), QStringLiteral("sistem fajlova je samo za čitanje"));
    EXPECT_TRUE(SysErrorText(99999).startsWith(QStringLiteral("sistemska greška 99999 (")));
}

} // namespace
} // namespace vz
