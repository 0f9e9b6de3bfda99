/*
 * Pins down two steps of command line handling: buildArgumentText cuts the program path from the
 * raw text, and ParseCommandLine fills a LoadedSettings from argument text. Both are tested from
 * tables, one row per test, and the parser gets its text directly, without the first step. The
 * last two tests cover bad numbers, which end the parsing with a CommandLineError.
 */
#include "config/CommandLine.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

struct ArgumentTextCase {
    const char* commandLine;
    const char* arguments;
};

class BuildArgumentTextTest : public ::testing::TestWithParam<ArgumentTextCase> { };

TEST_P(BuildArgumentTextTest, RemovesTheProgramPath)
{
    EXPECT_EQ(buildArgumentText(QString::fromUtf8(GetParam().commandLine)), QString::fromUtf8(GetParam().arguments));
}

// A quoted path goes together with its quotes, and a dash inside them, as in "/tmp/a-m1/vz",
// starts no switch. Without quotes only the first character goes: /opt/vz-m -d 2 leaves opt/vz-m
// -d 2.
INSTANTIATE_TEST_SUITE_P(CommandLines, BuildArgumentTextTest,
    ::testing::Values(ArgumentTextCase {R"("/opt/vazazezaduz/vazazezaduz" -m -d 30)", "-m -d 30"},
        ArgumentTextCase {R"(C:\Programi\Vazazezaduz.exe -m)", R"(:\Programi\Vazazezaduz.exe -m)"},
        ArgumentTextCase {R"("/opt/vz")", ""}, ArgumentTextCase {R"("/tmp/a-m1/vz")", ""},
        ArgumentTextCase {R"("/tmp/a-m1/vz" -d 2)", "-d 2"}, ArgumentTextCase {R"(/opt/vz-m -d 2)", "opt/vz-m -d 2"},
        ArgumentTextCase {R"("/opt/vz" )", ""}, ArgumentTextCase {"", ""}));

struct ParseCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold no
    // blanks.
    const char* name;
    const char* arguments;
    qint32 sleepTimeout;
    qint32 checkType;
    const char* location;
    bool resident;
};

class ParseCommandLineTest : public ::testing::TestWithParam<ParseCase> { };

TEST_P(ParseCommandLineTest, SetsTheSwitchedFields)
{
    const ParseCase& c = GetParam();
    LoadedSettings state;
    ParseCommandLine(QString::fromUtf8(c.arguments), state);
    EXPECT_EQ(state.SleepTimeout, c.sleepTimeout);
    EXPECT_EQ(state.CheckType, c.checkType);
    EXPECT_EQ(state.UpdFileLocation, QString::fromUtf8(c.location));
    EXPECT_EQ(state.StayRezident, c.resident);
}

// An item ends at the next dash, so an unquoted location is cut at a dash of its own, while quotes
// protect it and stay in the result. The value follows the first blank; without one the whole item
// counts, letter included.
INSTANTIATE_TEST_SUITE_P(Switches, ParseCommandLineTest,
    ::testing::Values(ParseCase {"none", "", -1, -1, "", false},
        ParseCase {"residentWithCountdown", "-m -d 30", 30, -1, "", true},
        ParseCase {"autostartFormIgnoresThePath", R"(:\Programi\Vazazezaduz.exe -m)", -1, -1, "", true},
        ParseCase {"zeroCountdown", "-D 0", 0, -1, "", false},
        ParseCase {"laterSwitchWins", "-d 5 -D 7", 7, -1, "", false},
        ParseCase {"compareByDate", "-C 1", -1, 1, "", false},
        ParseCase {"locationCutAtDash", "-U http://upd-server/update.txt", -1, -1, "http://upd", false},
        ParseCase {"quotedLocationSurvives", R"(-U "http://upd-server/update.txt")", -1, -1,
            R"("http://upd-server/update.txt")", false},
        ParseCase {"singleQuotedLocationSurvives", "-U 'http://a-b/u.txt'", -1, -1, "'http://a-b/u.txt'", false},
        ParseCase {"locationWithoutBlankKeepsLetter", "-Uhttp://server/u.txt", -1, -1, "Uhttp://server/u.txt", false},
        ParseCase {"unknownSwitchSkipped", "-x -m", -1, -1, "", true},
        ParseCase {"residentIgnoresTheRest", "-mxyz 12", -1, -1, "", true},
        ParseCase {"lineBreaksEndItems", "-m\r\n-d 3\n", 3, -1, "", true},
        ParseCase {"valueTrimmedOfControls", "-c \t 2 \t", -1, 2, "", false},
        ParseCase {"emptyItemsDropped", "--- -m --", -1, -1, "", true}),
    [](const ::testing::TestParamInfo<ParseCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ParseCommandLineErrors, BadNumberNamesTheSwitchAndKeepsEarlierSwitches)
{
    struct Case {
        const char* arguments;
        char letter;
        const char* value;
    };
    // -m comes first in each case, so that the last check can show its effect outliving the
    // exception. The letter is reported in upper case even for -c; -D5 has no blank, so its value
    // is D5.
    for (const Case& c : {Case {"-m -D abc", 'D', "abc"}, Case {"-m -D5", 'D', "D5"}, Case {"-m -c 1.5", 'C', "1.5"},
             Case {"-m -d", 'D', "d"}}) {
        SCOPED_TRACE(c.arguments);
        LoadedSettings state;
        try {
            ParseCommandLine(QString::fromUtf8(c.arguments), state);
            FAIL() << "no error";
        } catch (const CommandLineError& error) {
            EXPECT_EQ(error.switchLetter(), QLatin1Char(c.letter));
            EXPECT_EQ(error.value(), QString::fromUtf8(c.value));
            EXPECT_TRUE(error.userMessage().contains(QString::fromUtf8(c.value)));
            EXPECT_TRUE(error.userMessage().contains(QStringLiteral("-") + QLatin1Char(c.letter)));
        }
        EXPECT_TRUE(state.StayRezident);
    }
}

TEST(ParseCommandLineErrors, LaterSwitchesDoNotActAfterABadNumber)
{
    // Here -m stands behind the bad number, so the flag must keep its default.
    LoadedSettings state;
    EXPECT_THROW(ParseCommandLine(QStringLiteral("-d x -m"), state), CommandLineError);
    EXPECT_FALSE(state.StayRezident);
}

} // namespace
} // namespace vz
