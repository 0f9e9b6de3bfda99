/*
 * Drives the download progress display with scripted begin, work and end events and compares what
 * it asks of a view with an expected list of calls. Each parameterised case is a list of steps run
 * in order against one display, while a recording view with three rows keeps every bar, hide and
 * status call as text. The row comes from an index in the run state, which the display follows
 * even after construction. Separate tests cover a moving index, the callbacks given to the HTTP
 * client, a throwing view and the percentage arithmetic.
 */
#include "logging/progress/DownloadProgressDisplay.h"
#include "run/RunState.h"

#include "RecordingProgressView.h"
#include "common/TestHelpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace vz {
namespace {

using Step = std::function<void(DownloadProgressDisplay&)>;

// The figure is captured by value, because the cases are built before the display they run against
// exists.
Step begin(qint64 expected)
{
    return [expected](DownloadProgressDisplay& d) { d.IdHTTP1WorkBegin(expected); };
}
Step work(qint64 done)
{
    return [done](DownloadProgressDisplay& d) { d.IdHTTP1Work(done); };
}
Step end()
{
    return [](DownloadProgressDisplay& d) { d.IdHTTP1WorkEnd(); };
}

struct DisplayCase {
    const char* name;
    int index; // DownloadListIndex; the list has three rows
    QList<Step> steps;
    // The complete list of calls in order, so a surplus or repeated call fails the case just as a
    // missing one does.
    QStringList expected;
};

class DownloadProgressCases : public ::testing::TestWithParam<DisplayCase> { };

TEST_P(DownloadProgressCases, ChangesTheRow)
{
    RunState state;
    state.DownloadListIndex = GetParam().index;
    test::RecordingProgressView view(3);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    for (const Step& step : GetParam().steps) {
        step(display);
    }
    EXPECT_EQ(view.calls, GetParam().expected);
}

// Names row 1, so only cases that end on that row can use it; LastRow writes out its own text for
// row 2.
const QString Done = QStringLiteral("status 1 Završeno");

// A call is expected only when the whole percentage changes: of 1000 bytes, 1, 5 and 9 stay at 0,
// 10 gives 1, 19 still gives 1 and 20 gives 2. A size of 0 or -1 gives the text instead of a bar,
// and so nothing to hide at the end. A second begin hides the first bar before starting again at
// 0. Index 3 and index -1 lie outside rows 0 to 2 and leave the list empty.
INSTANTIATE_TEST_SUITE_P(Transfers, DownloadProgressCases,
    ::testing::Values(DisplayCase {"TwoBlocksOf500", 1, {begin(1000), work(500), work(1000), end()},
                          {QStringLiteral("bar 1 0"), QStringLiteral("bar 1 50"), QStringLiteral("bar 1 100"),
                              QStringLiteral("hide 1"), Done}},
        DisplayCase {"OnlyChangedPercentages", 1,
            {begin(1000), work(1), work(5), work(9), work(10), work(19), work(20), end()},
            {QStringLiteral("bar 1 0"), QStringLiteral("bar 1 1"), QStringLiteral("bar 1 2"), QStringLiteral("hide 1"),
                Done}},
        DisplayCase {"UnknownSize", 1, {begin(-1), work(100), work(5000), end()},
            {QStringLiteral("status 1 Preuzimanje u toku..."), Done}},
        DisplayCase {
            "ZeroSize", 1, {begin(0), work(10), end()}, {QStringLiteral("status 1 Preuzimanje u toku..."), Done}},
        DisplayCase {"MoreThanAnnounced", 1, {begin(100), work(150), end()},
            {QStringLiteral("bar 1 0"), QStringLiteral("bar 1 100"), QStringLiteral("hide 1"), Done}},
        DisplayCase {"SecondResponseStartsAfresh", 1, {begin(100), work(50), begin(1000), work(500), end()},
            {QStringLiteral("bar 1 0"), QStringLiteral("bar 1 50"), QStringLiteral("hide 1"), QStringLiteral("bar 1 0"),
                QStringLiteral("bar 1 50"), QStringLiteral("hide 1"), Done}},
        DisplayCase {"EndWithoutBegin", 1, {end()}, {Done}},
        DisplayCase {
            "WorkWithoutBar", 1, {work(10), begin(-1), work(20)}, {QStringLiteral("status 1 Preuzimanje u toku...")}},
        DisplayCase {"IndexBeyondTheLastRow", 3, {begin(1000), work(500), end(), begin(-1), end()}, {}},
        DisplayCase {"NegativeIndex", -1, {begin(1000), work(500), end()}, {}},
        DisplayCase {"LastRow", 2, {begin(10), work(10), end()},
            {QStringLiteral("bar 2 0"), QStringLiteral("bar 2 100"), QStringLiteral("hide 2"),
                QStringLiteral("status 2 Završeno")}}),
    [](const ::testing::TestParamInfo<DisplayCase>& tested) { return std::string(tested.param.name); });

TEST(DownloadProgressDisplay, NoBarOutlivesItsTransferWhenTheIndexMoves)
{
    RunState state;
    state.DownloadListIndex = 0;
    test::RecordingProgressView view(3);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    display.IdHTTP1WorkBegin(100);
    // The bar was opened on row 0, so the end must hide it there although the index now says 1;
    // the closing status goes to the current row.
    state.DownloadListIndex = 1;
    display.IdHTTP1Work(50); // another row has no bar
    display.IdHTTP1WorkEnd();
    EXPECT_EQ(view.calls, (QStringList {QStringLiteral("bar 0 0"), QStringLiteral("hide 0"), Done}));
}

TEST(DownloadProgressDisplay, HttpProgressCallsTheHandlers)
{
    RunState state;
    state.DownloadListIndex = 1;
    test::RecordingProgressView view(3);
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    const HttpProgress progress = display.asHttpProgress();
    // Asserted, since calling an empty std::function would throw.
    ASSERT_TRUE(progress.begin && progress.work && progress.end);
    progress.begin(1000);
    progress.work(500);
    progress.end();
    EXPECT_EQ(view.calls,
        (QStringList {QStringLiteral("bar 1 0"), QStringLiteral("bar 1 50"), QStringLiteral("hide 1"), Done}));
}

TEST(DownloadProgressDisplay, FailuresOfTheViewStayInside)
{
    RunState state;
    state.DownloadListIndex = 1;
    // This view reports three rows, so index 1 passes the range check and the calls do reach the
    // methods that throw.
    test::FailingProgressView view;
    DownloadProgressDisplay display(state.DownloadListIndex, view);
    EXPECT_NO_THROW(display.IdHTTP1WorkBegin(1000));
    EXPECT_NO_THROW(display.IdHTTP1Work(500));
    EXPECT_NO_THROW(display.IdHTTP1WorkEnd());
    EXPECT_NO_THROW(display.IdHTTP1WorkBegin(-1));
    EXPECT_NO_THROW(display.IdHTTP1WorkEnd());
}

TEST(DownloadProgressDisplay, Percentages)
{
    struct Case {
        qint64 done;
        qint64 expected;
        int percent;
    };
    // Percentages round down, stay within 0 to 100 and are 0 when the size is 0 or negative. The
    // last pair is 2^62 of 2^63 - 1: multiplying the bytes by 100 first would overflow qint64, yet
    // the answer must be 50.
    const Case cases[]
        = {{0, 1000, 0}, {9, 1000, 0}, {10, 1000, 1}, {999, 1000, 99}, {1000, 1000, 100}, {5000, 1000, 100},
            {-5, 1000, 0}, {5, 0, 0}, {5, -1, 0}, {Q_INT64_C(4611686018427387904), Q_INT64_C(9223372036854775807), 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadProgressDisplay::percentOf(c.done, c.expected), c.percent) << c.done << "/" << c.expected;
    }
}

} // namespace
} // namespace vz
