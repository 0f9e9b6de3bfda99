#include "logging/progress/TransferFigures.h"
#include "logging/progress/DownloadProgressDisplay.h"

#include "RecordingProgressView.h"
#include "run/RunState.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(TransferFiguresTest, SizesAndDurationsAsAUserReadsThem)
{
    const struct {
        qint64 bytes;
        const char* text;
    } sizes[] = {{0, "0 B"}, {1023, "1023 B"}, {1024, "1,0 KB"}, {12697, "12,4 KB"}, {50331648, "48,0 MB"},
        {qint64(1395864371), "1,3 GB"}};
    for (const auto& c : sizes) {
        EXPECT_EQ(TransferFigures::bytesText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
    const struct {
        qint64 seconds;
        const char* text;
    } durations[] = {{0, "0 s"}, {59, "59 s"}, {125, "2 min 05 s"}, {3720, "1 h 02 min"}};
    for (const auto& c : durations) {
        EXPECT_EQ(TransferFigures::durationText(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

// 1 MiB a second for 10 MiB: the bytes, the speed once half a second has
// passed, and the time left; a new line at most every 250 ms.
TEST(TransferFiguresTest, BytesSpeedAndTimeLeftAtMostFourTimesASecond)
{
    constexpr qint64 MiB = 1024 * 1024;
    TransferFigures figures;
    figures.begin(10 * MiB, 1000);
    EXPECT_EQ(figures.progress(0, 1000), QStringLiteral("0 B od 10,0 MB"));
    int shown = 0;
    for (qint64 ms = 1010; ms <= 3000; ms += 10) {
        shown += figures.progress((ms - 1000) * MiB / 1000, ms).has_value();
    }
    EXPECT_LE(shown, 8) << "two seconds of progress calls every 10 ms";
    EXPECT_GE(shown, 7);
    EXPECT_EQ(figures.text(2 * MiB, 3000), QStringLiteral("2,0 MB od 10,0 MB · 1,0 MB/s · još 8 s"));
    // Over the last three seconds only: the line slows down to 256 KB/s.
    for (qint64 ms = 3250; ms <= 9000; ms += 250) {
        figures.progress(2 * MiB + (ms - 3000) * MiB / 4000, ms);
    }
    const std::optional<double> slow = figures.speed(2 * MiB + 6000 * MiB / 4000, 9000);
    ASSERT_TRUE(slow.has_value());
    EXPECT_NEAR(*slow, MiB / 4.0, MiB / 40.0);
}

TEST(TransferFiguresTest, WithoutASizeTheBytesAndTheSpeedOnly)
{
    TransferFigures figures;
    figures.begin(-1, 0);
    figures.progress(0, 0);
    figures.progress(1024 * 1024, 1000);
    EXPECT_EQ(figures.text(2 * 1024 * 1024, 2000), QStringLiteral("2,0 MB · 1,0 MB/s"));
}

// The display hands the lines to the view for the row being downloaded and
// clears them at the end; a failing view stays the view's problem.
TEST(TransferFiguresTest, TheDisplayShowsTheFiguresOfTheRowAndClearsThemAtTheEnd)
{
    RunState state;
    state.DownloadListIndex = 1;
    test::RecordingProgressView view(3);
    qint64 now = 0;
    DownloadProgressDisplay display(state.DownloadListIndex, view, [&now] { return now; });
    display.IdHTTP1WorkBegin(4096);
    now = 100;
    display.IdHTTP1Work(1024); // within 250 ms: no new line
    now = 1000;
    display.IdHTTP1Work(2048);
    display.IdHTTP1WorkEnd();
    EXPECT_EQ(view.figures,
        (QStringList {QStringLiteral("1 0 B od 4,0 KB"), QStringLiteral("1 2,0 KB od 4,0 KB · 2,0 KB/s · još 1 s"),
            QStringLiteral("1 ")}));
    EXPECT_EQ(view.calls.last(), QStringLiteral("status 1 Završeno"));

    test::FailingProgressView failing;
    DownloadProgressDisplay broken(state.DownloadListIndex, failing, [&now] { return now; });
    EXPECT_NO_THROW(broken.IdHTTP1WorkBegin(4096));
    EXPECT_NO_THROW(broken.IdHTTP1Work(10));
    EXPECT_NO_THROW(broken.IdHTTP1WorkEnd());
}

} // namespace
} // namespace vz
