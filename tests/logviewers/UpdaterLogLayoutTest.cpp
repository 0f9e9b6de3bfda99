/*
 * Regroups rows of a log grid into sections by key and checks the outcome, first on grids built in
 * memory and then on stored files. The grid helper turns (key, text) pairs into a GridText,
 * layoutUpdaterLog or readUpdaterLog answers with a layout or an error text, and keys and texts
 * boil the layout down to string lists that compare easily. Two orders matter: rows keep their
 * file order inside a section, while the sections come out sorted by key. The layout is optional,
 * so a test asserts that it is there before reading it.
 */
#include "logging/viewers/UpdaterLogLayout.h"

#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vz {
namespace {

// A seven-column grid: title row, then one row per (key, text).
GridText grid(const QList<std::pair<QString, QString>>& lines)
{
    GridText g;
    g.columnCount = 7;
    // The title row is counted too, so an empty list still gives a grid of one row.
    g.rowCount = static_cast<int>(lines.size()) + 1;
    g.rows.append(QStringList {QStringLiteral("#"), QStringLiteral("Skript"), QStringLiteral("Poruka"),
        QStringLiteral("Kod"), QStringLiteral("Status"), QStringLiteral("Vreme"), QStringLiteral("Trajanje")});
    int number = 1;
    for (const auto& [key, text] : lines) {
        // Numbers follow the file order from 1, so a row can still be recognised after it has
        // moved into a section. The seven cells must match columnCount.
        g.rows.append(QStringList {QString::number(number++), key, text, QString(), QString(), QString(), QString()});
    }
    return g;
}

QStringList keys(const UpdaterLogLayout& layout)
{
    QStringList result;
    for (const UpdaterLogSection& section : layout.sections) {
        result << section.key;
    }
    return result;
}

QStringList texts(const UpdaterLogSection& section)
{
    QStringList result;
    for (const QStringList& line : section.lines) {
        // TextColumn is an index into the line after the key cell has gone: in {"3", "b2", ...} it
        // is 1. value() gives an empty string for a line that is too short, where an index would
        // go out of range.
        result << line.value(UpdaterLogLayout::TextColumn);
    }
    return result;
}

TEST(UpdaterLogLayout, RowsBABGiveSectionsAAndB)
{
    // The keys come as B, A, B, so B's two rows are not neighbours and must still meet in one
    // section, b1 before b2.
    const UpdaterLogResult result = layoutUpdaterLog(grid({{QStringLiteral("B"), QStringLiteral("b1")},
        {QStringLiteral("A"), QStringLiteral("a1")}, {QStringLiteral("B"), QStringLiteral("b2")}}));
    ASSERT_TRUE(result.layout) << result.error.toStdString();
    ASSERT_EQ(keys(*result.layout), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(texts(result.layout->sections[0]), QStringList {QStringLiteral("a1")});
    EXPECT_EQ(texts(result.layout->sections[1]), (QStringList {QStringLiteral("b1"), QStringLiteral("b2")}))
        << "file order within a section";
    // The third row went in as seven cells, {"3", "B", "b2", ...}. Without the key cell six
    // remain, and the number 3 still tells its place in the file.
    EXPECT_EQ(result.layout->sections[1].lines[1],
        (QStringList {QStringLiteral("3"), QStringLiteral("b2"), QString(), QString(), QString(), QString()}))
        << "the key column is taken out";
    // The titles lose the same column as the lines, otherwise each title after the first would
    // stand over the wrong cells.
    EXPECT_EQ(result.layout->titles,
        (QStringList {QStringLiteral("#"), QStringLiteral("Poruka"), QStringLiteral("Kod"), QStringLiteral("Status"),
            QStringLiteral("Vreme"), QStringLiteral("Trajanje")}));
}

// expectedLines is the total over all sections. It catches a lost row even when its key survives
// through another row.
struct EmptyKeyCase {
    const char* name;
    QList<std::pair<QString, QString>> lines;
    QStringList expectedKeys;
    int expectedLines;
};

class UpdaterLogEmptyKeys : public ::testing::TestWithParam<EmptyKeyCase> { };

TEST_P(UpdaterLogEmptyKeys, OnlyTheLastRowIsDropped)
{
    const UpdaterLogResult result = layoutUpdaterLog(grid(GetParam().lines));
    ASSERT_TRUE(result.layout);
    EXPECT_EQ(keys(*result.layout), GetParam().expectedKeys);
    int lines = 0;
    for (const UpdaterLogSection& section : result.layout->sections) {
        lines += static_cast<int>(section.lines.size());
    }
    EXPECT_EQ(lines, GetParam().expectedLines);
}

// OnlyOneRowDropped has two rows without a key: y is last and goes, x stays and forms a section of
// one line. So the drop is not repeated until a row with a key turns up. gtest builds the test
// names from the name field, which must therefore be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(Rows, UpdaterLogEmptyKeys,
    ::testing::Values(
        EmptyKeyCase {"LastRowEmptyKey", {{QStringLiteral("A"), QStringLiteral("a")}, {QString(), QStringLiteral("x")}},
            {QStringLiteral("A")}, 1},
        EmptyKeyCase {"MiddleRowEmptyKeyStays",
            {{QString(), QStringLiteral("x")}, {QStringLiteral("A"), QStringLiteral("a")}},
            {QString(), QStringLiteral("A")}, 2},
        EmptyKeyCase {
            "OnlyOneRowDropped", {{QString(), QStringLiteral("x")}, {QString(), QStringLiteral("y")}}, {QString()}, 1},
        EmptyKeyCase {"TitleRowOnly", {}, {}, 0}),
    [](const ::testing::TestParamInfo<EmptyKeyCase>& tested) { return std::string(tested.param.name); });

// Here the title row is also the last row and its key column is blank, so it meets the condition
// for dropping. It must still supply the titles.
TEST(UpdaterLogLayout, TitleRowIsNeverDropped)
{
    GridText g;
    g.columnCount = 3;
    g.rowCount = 1;
    g.rows.append(QStringList {QStringLiteral("#"), QString(), QStringLiteral("Poruka")});
    const UpdaterLogResult result = layoutUpdaterLog(g);
    ASSERT_TRUE(result.layout);
    EXPECT_EQ(result.layout->titles, (QStringList {QStringLiteral("#"), QStringLiteral("Poruka")}));
    EXPECT_TRUE(result.layout->sections.isEmpty());
}

TEST(UpdaterLogLayout, SectionOrder)
{
    // Whole numbers come first and by value, so 9 stands before 10 although "10" is the smaller
    // text. 1a is no number and sorts with the texts. Letters sort without regard to case, and the
    // capital goes first only between equals: A, a, B, b rather than A, B, a, b.
    const QStringList fileOrder {QStringLiteral("b"), QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("9"),
        QStringLiteral("a"), QStringLiteral("1a"), QStringLiteral("-3"), QStringLiteral("B")};
    QList<std::pair<QString, QString>> lines;
    for (const QString& key : fileOrder) {
        lines.append({key, key});
    }
    const UpdaterLogResult result = layoutUpdaterLog(grid(lines));
    ASSERT_TRUE(result.layout);
    EXPECT_EQ(keys(*result.layout),
        (QStringList {QStringLiteral("-3"), QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("1a"),
            QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("b")}));
}

TEST(UpdaterLogLayout, KeyOrderIsStrictAndTransitive)
{
    // The list holds pairs that are close to equal: 01 and 1 have the same value, a and A differ
    // in case only. A comparison that stopped there would call them equivalent and fail the
    // EXPECT_NE below.
    const QStringList keys {QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("1a"), QStringLiteral("a"),
        QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("1"), QString()};
    for (const QString& a : keys) {
        // No key may be less than itself; sorting algorithms such as std::sort have undefined
        // behaviour without this.
        EXPECT_FALSE(sectionKeyLess(a, a)) << a.toStdString();
        for (const QString& b : keys) {
            if (a != b) {
                EXPECT_NE(sectionKeyLess(a, b), sectionKeyLess(b, a)) << a.toStdString() << " " << b.toStdString();
            }
            // Mixing numbers and texts is where transitivity breaks easily, for example if 9 < 10
            // went by value and 10 < 1a by text, so all triples of the eight keys are tried.
            for (const QString& c : keys) {
                if (sectionKeyLess(a, b) && sectionKeyLess(b, c)) {
                    EXPECT_TRUE(sectionKeyLess(a, c)) << a.toStdString() << b.toStdString() << c.toStdString();
                }
            }
        }
    }
}

TEST(UpdaterLogLayout, ReadsTheUpdatersFile)
{
    const UpdaterLogResult result = readUpdaterLog(test::testDataPath(QStringLiteral("logviewers/zovarir_ok.txt")));
    ASSERT_TRUE(result.layout) << result.error.toStdString();
    const UpdaterLogLayout& layout = *result.layout;
    // Widths are keyed by column index, and the six keys 0 to 5 match the six columns left without
    // the key column.
    EXPECT_EQ(layout.columnWidths, (QMap<int, int> {{0, 20}, {1, 152}, {2, 45}, {3, 43}, {4, 50}, {5, 40}}));
    ASSERT_EQ(keys(layout), (QStringList {QStringLiteral("A_skript.sql"), QStringLiteral("B_skript.sql")}))
        << "the last row, without a key, is gone";
    // A line break inside a cell belongs to its text and must not start a new row.
    EXPECT_EQ(texts(layout.sections[0]), QStringList {QStringLiteral("Greška u redu 12\r\ndrugi red")});
    EXPECT_EQ(texts(layout.sections[1]),
        (QStringList {QStringLiteral("Ažurirana tabela ŠIFRE"), QStringLiteral("Dodat indeks na tabelu ČLANOVI")}));
    EXPECT_EQ(layout.sections[1].lines[1].size(), 6) << "cells outside the grid were ignored";
}

TEST(UpdaterLogLayout, FilesThatAreNoUpdaterLog)
{
    // A refusal means no layout and a text that says why, also for a missing file. That differs
    // from a grid with only a title row, which is a valid layout without sections.
    for (const char* file : {"too_few_columns.txt", "size_zero.txt", "binary.txt", "empty.txt", "missing.txt"}) {
        const UpdaterLogResult result
            = readUpdaterLog(test::testDataPath(QStringLiteral("logviewers/") + QString::fromLatin1(file)));
        EXPECT_FALSE(result.layout) << file;
        EXPECT_FALSE(result.error.isEmpty()) << file;
    }
}

} // namespace
} // namespace vz
