#include "discovery/connectivity/CheckInterval.h"

#include <gtest/gtest.h>

namespace vz {
namespace {

TEST(CheckInterval, OnlyAShorterWholeIntervalInRangeReplacesTheDefault)
{
    const struct {
        QByteArray setting;
        int expected;
    } cases[] = {
        {"", DefaultCheckIntervalMs},
        {"   ", DefaultCheckIntervalMs},
        {"200", 200},
        {" 150 ", 150},
        {"50", 50},
        {"3000", 3000},
        {"49", DefaultCheckIntervalMs},
        {"0", DefaultCheckIntervalMs},
        {"-100", DefaultCheckIntervalMs},
        {"3001", DefaultCheckIntervalMs},
        {"60000", DefaultCheckIntervalMs},
        {"200ms", DefaultCheckIntervalMs},
        {"2.5", DefaultCheckIntervalMs},
        {"0x100", DefaultCheckIntervalMs},
        {"99999999999999999999", DefaultCheckIntervalMs},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(checkIntervalMs(c.setting), c.expected) << '"' << c.setting.constData() << '"';
    }
}

} // namespace
} // namespace vz
