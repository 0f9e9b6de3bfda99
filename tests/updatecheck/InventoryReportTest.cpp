/*
 * Checks when the inventory report falls due and what it says, against a fake clock and a settings
 * file in a temporary folder. One report object is asked repeatedly while the clock moves, and the
 * time it noted at its last report decides whether it returns the text or an empty string.
 */
#include "discovery/check/InventoryReport.h"
#include "common/QStringPrinter.h"
#include "common/TestHelpers.h"
#include "platform/QSettingsStore.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace vz {
namespace {

TLocalProgInfoList modules()
{
    // The ids stand out of order, 14, 99, 20, while the expected text lists 14, 20, 99, so the
    // report has to sort by id.
    return {{QStringLiteral("/opt/erp/Listograf.exe"), 14, StrToSimpleVersion(QStringLiteral("4.2.0.120")), NoDate},
        {QStringLiteral("/opt/erp/baza"), 99, StrToSimpleVersion(QStringLiteral("2.1.0.7")), NoDate},
        {QStringLiteral("/opt/erp/Knjige.exe"), 20, StrToSimpleVersion(QStringLiteral("1.0.0.1")), NoDate}};
}

TEST(InventoryReportTest, AtMostOneADayAndOnlyWithConsent)
{
    QTemporaryDir folder;
    QSettingsStore settings(folder.filePath(QStringLiteral("user.ini")));
    test::FakeClock clock(QDateTime(QDate(2027, 1, 2), QTime(8, 0), QTimeZone::utc()));
    const QString expected = QStringLiteral("Inventory: program 1.0.0.3; modules 14=4.2.0.120, 20=1.0.0.1, 99=2.1.0.7");

    EXPECT_EQ(InventoryReport(settings, clock, false).due(QStringLiteral("1.0.0.3"), modules()), QString());
    EXPECT_FALSE(settings.valueExists(InventoryReport::LastSentSetting)) << "off by default leaves no trace";

    InventoryReport report(settings, clock, true);
    EXPECT_EQ(report.due(QStringLiteral("1.0.0.3"), modules()), expected);
    // Advances add up: 0, 3600 and 82799 seconds make 86399, not yet due; one more second makes
    // 86400, a full day.
    const struct {
        qint64 advance;
        bool due;
    } steps[] = {{0, false}, {3600, false}, {23 * 3600 - 1, false}, {1, true}, {60, false},
        // The clock moved back by a day: the noted time lies ahead, so one goes and the count starts anew.
        {-2 * 24 * 3600, true}, {60, false}};
    for (const auto& step : steps) {
        clock.set(clock.now().addSecs(step.advance));
        EXPECT_EQ(report.due(QStringLiteral("1.0.0.3"), modules()).isEmpty(), !step.due)
            << clock.now().toString().toStdString();
    }
}

} // namespace
} // namespace vz
